// DataChannel: name resolution, the channel table and the field rules of the data files.
// Reads through the FileSystem only; never writes, creates, locks or deletes a file.
#include "runtime/data_channel.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "runtime/refusal_error.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

// The one drive of this system is the current one.
constexpr char currentDrive = 'C';
constexpr char driveColon = ':';
constexpr char nameSeparator = '\\';
constexpr char hostSeparator = '/';
// Besides the bytes below 0x20, a file name may not hold any of these (the drive colon apart).
constexpr std::string_view forbiddenCharacters = "\"+,:;<=>[]|*?";

constexpr std::uint8_t blank = 0x20;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t comma = 0x2C;
constexpr std::uint8_t quote = 0x22;
constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t endOfFileMarker = 0x1A;
// What reading a character gives at the end of the file.
constexpr int endOfFile = -1;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isForbidden(char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           forbiddenCharacters.find(c) != std::string_view::npos;
}

// Calls `take` for every non-empty component of `path`, separated by any of the separators.
template <typename Take>
void forEachComponent(std::string_view path, bool (*separates)(char), Take take) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !separates(path[i])) continue;
        if (i > start) take(path.substr(start, i - start));
        start = i + 1;
    }
}

bool isHostSeparator(char c) { return c == hostSeparator; }

// One component of a resolved name: as the host spells it, and as the system names it.
struct Component {
    std::string host;
    std::string name;
};

// The name without its drive; raises 68 for a drive other than the current one.
std::string_view withoutDrive(std::string_view name, CallSite where) {
    if (name.size() < 2 || name[1] != driveColon || !ascii::isLetter(name[0])) return name;
    if (ascii::toUpper(name[0]) != currentDrive) raiseError(errorNumber::deviceUnavailable, where);
    return name.substr(2);
}

// The components of a name with no drive: the current directory's, kept as the host spells them
// (unless the name starts from the root), then the name's own, upper-cased, with "." and ".."
// resolved.
std::vector<Component> componentsOf(std::string_view name, std::string_view currentDirectory,
                                    bool fromRoot) {
    std::vector<Component> components;
    if (!fromRoot) {
        forEachComponent(currentDirectory, isHostSeparator, [&](std::string_view part) {
            components.push_back(Component{std::string(part), ascii::toUpper(part)});
        });
    }
    forEachComponent(name, isSeparator, [&](std::string_view part) {
        if (part == ".") return;
        if (part == "..") {
            if (!components.empty()) components.pop_back();
            return;
        }
        std::string upper = ascii::toUpper(part);
        components.push_back(Component{upper, upper});
    });
    return components;
}

// The system's name on the one drive, and the host path (from the host's root when absolute;
// "." for the current directory itself).
ResolvedName joined(const std::vector<Component>& components, bool absolute) {
    ResolvedName resolved;
    resolved.name = {currentDrive, driveColon, nameSeparator};
    if (absolute) resolved.hostPath = hostSeparator;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            resolved.name += nameSeparator;
            resolved.hostPath += hostSeparator;
        }
        resolved.name += components[i].name;
        resolved.hostPath += components[i].host;
    }
    if (resolved.hostPath.empty()) resolved.hostPath.assign(1, '.');
    return resolved;
}

}  // namespace

ResolvedName resolveFileName(std::string_view name, std::string_view currentDirectory,
                             CallSite where) {
    name = withoutDrive(name, where);
    if (std::any_of(name.begin(), name.end(), isForbidden))
        raiseError(errorNumber::badFileName, where);
    const bool fromRoot = !name.empty() && isSeparator(name.front());
    const bool absolute =
        fromRoot || (!currentDirectory.empty() && currentDirectory.front() == hostSeparator);
    return joined(componentsOf(name, currentDirectory, fromRoot), absolute);
}

namespace {

// A data file read a block at a time and handed out a character at a time.
class BlockReader {
public:
    explicit BlockReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

    // The next character, or endOfFile. An end-of-file marker is left unread.
    int next(CallSite where) {
        if (atEnd_) return endOfFile;
        if (position_ >= length_ && !readBlock(where)) return endOfFile;
        const std::uint8_t byte = buffer_[position_];
        if (byte == endOfFileMarker) {
            atEnd_ = true;
            return endOfFile;
        }
        ++position_;
        return byte;
    }

    // Steps back over the character just read, so that the next read returns it again.
    void unread() {
        if (position_ > 0) --position_;
    }

    // The count of the file's bytes handed out and not stepped back over.
    std::uint64_t consumed() const { return bufferStart_ + position_; }

private:
    // The next block into the buffer; false at the end of the file.
    bool readBlock(CallSite where) {
        const ReadResult read = file_->read(buffer_.data(), buffer_.size());
        if (read.refusal)
            raiseError(errorNumberOf(*read.refusal, FileAction::ReadingDataFile), where);
        if (read.count == 0) {
            atEnd_ = true;
            return false;
        }
        bufferStart_ += length_;
        length_ = std::min(read.count, buffer_.size());
        position_ = 0;
        return true;
    }

    std::unique_ptr<InputFile> file_;
    std::array<std::uint8_t, DataChannel::blockSize> buffer_{};
    std::size_t length_ = 0;         // bytes the buffer holds
    std::size_t position_ = 0;       // the next unread byte
    std::uint64_t bufferStart_ = 0;  // bytes of the file before the buffer's first
    bool atEnd_ = false;
};

// Pass 1 of a field: the characters it consumes, read by the field rules and collected. Every
// byte a field consumes counts against maxFieldLength, the blanks before it, NULs and dropped
// line feeds included, so that no file can make one read long; only the byte that ends the
// field (a comma, a CR with its LF, a closing quote) is free.
class FieldCollector {
public:
    FieldCollector(BlockReader& reader, CallSite where) : reader_(reader), where_(where) {}

    // The characters of the next field; raises 62 when the file has none left, 5 past the
    // field limit.
    std::string collect() {
        int c = next();
        for (; c == blank; c = next()) skip();
        if (c == endOfFile) raiseError(errorNumber::inputPastEndOfFile, where_);
        const bool lineEnded = c == quote ? collectQuoted() : collectUnquoted(c);
        if (lineEnded) endLine();
        return std::move(text_);
    }

private:
    int next() { return reader_.next(where_); }

    // A byte consumed and dropped.
    void skip() {
        if (++consumed_ > DataChannel::maxFieldLength)
            raiseError(errorNumber::illegalFunctionCall, where_);
    }
    // A byte consumed and collected.
    void add(int character) {
        skip();
        text_.push_back(static_cast<char>(character));
    }
    // A character of the field's text: a NUL is dropped.
    void addText(int character) {
        if (character == nul) skip();
        else add(character);
    }

    // From the opening quote: everything up to the closing quote, line ends, commas and blanks
    // included, then the blanks after it. Whether a CR ended the field; anything but a comma
    // or the end of the file after it begins the next field.
    bool collectQuoted() {
        add(quote);
        int c = next();
        for (; c != endOfFile && c != quote; c = next()) addText(c);
        if (c != quote) return false;
        for (c = next(); c == blank; c = next()) skip();
        if (c == carriageReturn) return true;
        if (c != comma && c != endOfFile) reader_.unread();
        return false;
    }

    // From the first character `c`: everything up to a comma, a CR or the end of the file.
    // Whether a CR ended the field.
    bool collectUnquoted(int c) {
        for (;;) {
            if (c == carriageReturn) return true;
            if (c == comma || c == endOfFile) return false;
            if (c == lineFeed) {
                c = skipLineFeeds();
                continue;
            }
            addText(c);
            c = next();
        }
    }

    // A line feed, the ones after it and a carriage return right after those are dropped;
    // the field goes on with the character after them.
    int skipLineFeeds() {
        int c;
        do {
            skip();
            c = next();
        } while (c == lineFeed);
        if (c == carriageReturn) {
            skip();
            c = next();
        }
        return c;
    }

    // The line feed after the CR that ended the field belongs to it.
    void endLine() {
        const int c = next();
        if (c != lineFeed && c != endOfFile) reader_.unread();
    }

    BlockReader& reader_;
    CallSite where_;
    std::string text_;
    std::size_t consumed_ = 0;
};

// Pass 2: the value of the collected characters, made in place.
std::string valueOf(std::string collected) {
    const std::size_t start = collected.find_first_not_of(" \t\n");
    if (start == std::string::npos) return {};
    if (static_cast<std::uint8_t>(collected[start]) == quote) {
        const std::size_t closing = collected.find(static_cast<char>(quote), start + 1);
        if (closing != std::string::npos) collected.erase(closing);
        collected.erase(0, start + 1);
        return collected;
    }
    collected.erase(collected.find_last_not_of(' ') + 1);
    collected.erase(0, start);
    return collected;
}

}  // namespace

// One open data file: its resolved name, its name as the program gave it, its reader, and the
// fields read from it.
struct DataChannel::Channel {
    std::string resolvedName;
    std::string name;
    BlockReader reader;
    int fieldsRead = 0;
};

DataChannel::DataChannel(FileSystem& files) : files_(files) {}

DataChannel::~DataChannel() = default;

void DataChannel::openInput(int channel, std::string_view name, CallSite where) {
    try {
        openChannel(channel, name, where);
    } catch (RunTimeError& error) {
        error.file = std::string(name);
        throw;
    }
}

void DataChannel::openChannel(int channel, std::string_view name, CallSite where) {
    if (name.empty()) raiseError(errorNumber::badFileNameOrNumber, where);
    try {
        ResolvedName resolved = resolveFileName(name, files_.dataDirectory(), where);
        if (channel < firstChannel || channel > lastChannel)
            raiseError(errorNumber::badFileNameOrNumber, where);
        if (channels_.contains(channel)) raiseError(errorNumber::fileAlreadyOpen, where);
        for (const auto& entry : channels_)
            if (entry.second->resolvedName == resolved.name)
                raiseError(errorNumber::fileAlreadyOpen, where);

        OpenResult opened = files_.openRead(resolved.hostPath);
        if (const Refusal* refusal = std::get_if<Refusal>(&opened))
            raiseError(errorNumberOf(*refusal, FileAction::OpeningDataFile), where);
        auto& file = std::get<std::unique_ptr<InputFile>>(opened);
        if (!file) raiseError(errorNumber::fileNotFound, where);

        channels_.emplace(
            channel, std::make_unique<Channel>(Channel{std::move(resolved.name), std::string(name),
                                                       BlockReader(std::move(file))}));
    } catch (const std::bad_alloc&) {
        raiseError(errorNumber::outOfMemory, where);
    }
}

DataChannel::Channel& DataChannel::findOpenChannel(int channel, CallSite where) const {
    const auto found = channels_.find(channel);
    if (found == channels_.end()) raiseError(errorNumber::badFileNameOrNumber, where);
    return *found->second;
}

std::string DataChannel::collectField(Channel& channel, CallSite where) {
    try {
        try {
            std::string value = valueOf(FieldCollector(channel.reader, where).collect());
            ++channel.fieldsRead;
            return value;
        } catch (const std::bad_alloc&) {
            raiseError(errorNumber::outOfStringSpace, where);
        }
    } catch (RunTimeError& error) {
        error.file = channel.name;
        error.record = channel.fieldsRead + 1;
        throw;
    }
}

std::string DataChannel::readField(int channel, CallSite where) {
    return collectField(findOpenChannel(channel, where), where);
}

void DataChannel::readFields(int channel, std::span<std::string> destinations, CallSite where) {
    const FieldsRead read = readFieldsUntilFailure(channel, destinations, where);
    if (read.failure) throw *read.failure;
}

FieldsRead DataChannel::readFieldsUntilFailure(int channel, std::span<std::string> destinations,
                                               CallSite where) {
    FieldsRead read;
    try {
        Channel& open = findOpenChannel(channel, where);
        for (std::string& destination : destinations) {
            destination = collectField(open, where);
            ++read.filled;
        }
    } catch (const RunTimeError& error) {
        read.failure = error;
    }
    return read;
}

std::uint64_t DataChannel::bytesConsumed(int channel, CallSite where) const {
    return findOpenChannel(channel, where).reader.consumed();
}

void DataChannel::closeAll() noexcept { channels_.clear(); }

}  // namespace kestrova
