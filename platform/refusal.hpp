// Refusal: why the host would not open, read or start a file, in the platform's own terms.
// The run-time layer turns each kind into the error or message its caller shows; the platform
// only tells the kinds apart, next to the system call that failed.
#pragma once

namespace kestrova {

enum class Refusal {
    NotFound,          // no entry of that name
    PathNotFound,      // a directory on the way is missing or is not a directory
    NotRegularFile,    // a directory, FIFO, socket or device where a file was asked for
    NoPermission,      // access refused
    NotExecutable,     // a regular file the host may not start
    InUse,             // a sharing or lock conflict
    NoHandleLeft,      // no file descriptor left in the process or the system
    DeviceFailed,      // the device reported an input/output error
    NoMedium,          // no medium in the drive
    WrongMedium,       // a medium of the wrong type
    BadFormat,         // not a program the host can start, or one its loader finds malformed
    ArgumentsTooLong,  // the argument list and environment are too large to pass on
    NoMemory,          // the host had no memory for the request
    NoRoomForCall,     // not even the call could be prepared
    Other,             // any other failure
};

}  // namespace kestrova
