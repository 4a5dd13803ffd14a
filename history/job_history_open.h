// Opening a front end's job history: the file at its usual place (KORVALIN_HISTORY overrides
// it), checked and opened, its rows carrying what the front end knows of the station. One
// function for every front end, so that each finds the same file and says the same when it
// cannot be used.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace korvalin {

class JobHistory;

struct JobHistorySetup {
    // The running program's folder (files/program_folder.h): a portable copy keeps its history
    // there.
    std::string ProgramFolder;
    std::string Operator;     // who runs the station, in every job's row
    std::string Lot;          // the lot, in every job's row
    std::string StationName;  // the station's name in every row; empty: DefaultStationName()
    // The operator's names of the slots, by port path, in the rows of the devices in them.
    std::map<std::string, std::string> SlotNames;
    // Told the file's path before the file is opened (the window's log names it first).
    std::function<void(const std::string& path)> Opening;
    // A history that cannot be used is said once through it, and the jobs go on unrecorded. It is
    // called from the thread that uses the record.
    std::function<void(const std::string&)> Warning;
};

// Never null: a file that cannot be used gives a history that records nothing, after its warning.
std::unique_ptr<JobHistory> OpenJobHistory(const JobHistorySetup& setup);

}  // namespace korvalin
