// The table from host refusals to run-time error numbers.
#include "runtime/refusal_error.hpp"

#include "runtime/run_time_error.hpp"

namespace kestrova {

namespace {

struct RefusalRow {
    Refusal refusal;
    int opening;  // opening a data file
    int reading;  // reading an open data file
    int finding;  // looking a program file up before a hand-off
};

using namespace errorNumber;

// A program lookup tells only a refused access and a lack of file handles apart from a missing
// file; a data file tells every kind the host can report.
constexpr RefusalRow refusalRows[] = {
    {Refusal::NotFound, fileNotFound, fileNotFound, fileNotFound},
    {Refusal::PathNotFound, pathNotFound, pathNotFound, fileNotFound},
    {Refusal::NotRegularFile, pathFileAccessError, pathFileAccessError, pathFileAccessError},
    {Refusal::NoPermission, pathFileAccessError, pathFileAccessError, pathFileAccessError},
    {Refusal::NotExecutable, pathFileAccessError, pathFileAccessError, pathFileAccessError},
    {Refusal::InUse, permissionDenied, permissionDenied, fileNotFound},
    {Refusal::NoHandleLeft, fileNotFound, fileNotFound, tooManyFiles},
    {Refusal::DeviceFailed, deviceIoError, deviceIoError, fileNotFound},
    {Refusal::NoMedium, diskNotReady, diskNotReady, fileNotFound},
    {Refusal::WrongMedium, diskMediaError, diskMediaError, fileNotFound},
};
// Every other kind.
constexpr RefusalRow otherRow = {Refusal::Other, fileNotFound, deviceIoError, fileNotFound};

int numberIn(const RefusalRow& row, FileAction action) {
    switch (action) {
    case FileAction::OpeningDataFile: return row.opening;
    case FileAction::ReadingDataFile: return row.reading;
    case FileAction::FindingProgram: return row.finding;
    }
    return row.opening;
}

}  // namespace

int errorNumberOf(Refusal refusal, FileAction action) {
    for (const RefusalRow& row : refusalRows)
        if (row.refusal == refusal) return numberIn(row, action);
    return numberIn(otherRow, action);
}

}  // namespace kestrova
