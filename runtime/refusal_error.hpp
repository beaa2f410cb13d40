// The run-time error number of each kind of refusal the platform reports, by what was being
// done when the host refused: the one table from host refusals to errors.
#pragma once

#include "platform/refusal.hpp"

namespace kestrova {

enum class FileAction {
    OpeningDataFile,
    ReadingDataFile,
    FindingProgram,
};

// The error number raised when `action` meets `refusal`.
int errorNumberOf(Refusal refusal, FileAction action);

}  // namespace kestrova
