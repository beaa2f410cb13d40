// The files of a terminfo entry, looked at before the library reads any of them: where
// terminfo would look for an entry of a name, and what each file found there is, so that only
// regular files reach the library and an entry that cannot be read is told from one that
// cannot draw.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// What a file that terminfo may read as the entry is.
enum class EntryFileKind {
    Whole,       // a compiled entry whose parts are all there
    Generic,     // ... of a generic terminal (gn), which terminfo will not set up
    Broken,      // empty, truncated, not a compiled entry, or not to be opened
    NotRegular,  // a FIFO, a device, a folder: never handed to terminfo (a FIFO blocks it)
};
struct EntryFile {
    std::string path;
    EntryFileKind kind;
};

// Every file terminfo may take for the entry of that name, in its order: the letter folder,
// then the hex-digit one of systems whose file names ignore case, in each folder.
std::vector<EntryFile> entryFiles(const std::string& name);

// What is wrong with a file of the entry, for the message that names it.
std::string problemOf(const EntryFile& file);

}  // namespace kestrova
