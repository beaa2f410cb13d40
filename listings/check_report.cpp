// The checker's report in words: a verdict line per listing, each problem below it at its
// file, line, field and record, and the closing count.
#include "listings/check_report.hpp"

#include <algorithm>

#include "listings/plural.hpp"

namespace kestrova {
namespace {

std::string locator(const DataProblem& problem, int recordCount) {
    std::string text = problem.file;
    if (problem.line > 0) text += " line " + std::to_string(problem.line);
    if (problem.field > 0) {
        text += problem.line > 0 ? ", field " : " field ";
        text += std::to_string(problem.field);
        text += problem.field <= recordCount ? " (record " + std::to_string(problem.field) + ")"
                                             : std::string(" (beyond the records)");
    }
    // A problem of the whole file reads as a sentence about it; one at a place follows a colon.
    return text + (problem.line > 0 || problem.field > 0 ? ": " : " ");
}

}  // namespace

bool CheckReport::clean() const {
    return std::all_of(listings.begin(), listings.end(),
                       [](const ListingCheck& check) { return check.clean(); });
}

std::string formatReport(const CheckReport& report) {
    std::size_t width = 0;
    for (const ListingCheck& check : report.listings) width = std::max(width, check.title.size());
    width += 2;

    std::string text;
    std::size_t ok = 0, failing = 0, problems = 0;
    for (const ListingCheck& check : report.listings) {
        const int records = check.def != nullptr ? check.def->recordCount : 0;
        std::string verdict;
        if (check.failure) {
            ++failing;
            verdict = "would fail: " + *check.failure;
        } else if (check.problems.empty()) {
            ++ok;
            verdict = "ok (" + plural(static_cast<std::size_t>(records), "record", "records") + ")";
        } else {
            verdict = "runs, with " + plural(check.problems.size(), "problem", "problems") + " (" +
                      plural(static_cast<std::size_t>(records), "record", "records") + ")";
        }
        text += check.title + std::string(width - check.title.size(), ' ') + verdict + "\n";
        for (const DataProblem& problem : check.problems)
            text += "  " + locator(problem, records) + problem.text + "\n";
        problems += check.problems.size();
    }

    const std::size_t withProblems = report.listings.size() - ok - failing;
    text += '\n';
    text += plural(report.listings.size(), "listing", "listings") +
            " checked: " + std::to_string(ok) + " ok, " + std::to_string(failing) +
            " would fail, " + std::to_string(withProblems) + " would run with problems; ";
    text += problems == 0 ? std::string("no problems found.\n")
                          : plural(problems, "problem", "problems") + " in all.\n";
    return text;
}

}  // namespace kestrova
