// Ending the program the hard ways: killing it, faulting it from inside,
// and killing it after every add to see that nothing shown is ever lost.

#include "db_image.h"
#include "driver.h"
#include "file_bytes.h"

namespace driver {

namespace {

HANDLE OpenToEnd(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE |
                                     PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION |
                                     PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, pid);
    if (!process)
        Fail("cannot open process %lu (%lu)", pid, GetLastError());
    return process;
}

struct Started {
    HANDLE process;
    DWORD pid;
};

Started Start(const char* exe)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::string commandLine = std::string("\"") + exe + "\"";
    if (!CreateProcessA(exe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        Fail("cannot start %s (%lu)", exe, GetLastError());
    CloseHandle(info.hThread);
    return {info.hProcess, info.dwProcessId};
}

void Stop(Started& started)
{
    TerminateProcess(started.process, 9);
    WaitForSingleObject(started.process, gTimeout);
    CloseHandle(started.process);
    started.process = nullptr;
}

void CheckRowsShown(unsigned cycle, HWND dialog, const std::vector<Row>& shown)
{
    std::vector<Row> rows = ReadRows(dialog);
    if (rows.size() != shown.size())
        Fail("start %u: %u rows, %u were shown", cycle, static_cast<unsigned>(rows.size()),
             static_cast<unsigned>(shown.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& want = shown[shown.size() - 1 - i];
        if (rows[i].common != want.common || rows[i].scientific != want.scientific)
            Fail("start %u: row %u is \"%s\"/\"%s\", not \"%s\"/\"%s\"", cycle,
                 static_cast<unsigned>(i), rows[i].common.c_str(), rows[i].scientific.c_str(),
                 want.common.c_str(), want.scientific.c_str());
    }
}

// Adds `row` and waits, polling fast, until its row shows: the kill must
// come as soon after that as it can.
void AddAndWaitForRow(unsigned cycle, HWND dialog, const Row& row, size_t rowsBefore)
{
    HWND list = Control(dialog, kIdList);
    Send(Control(dialog, kIdCommon), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(row.common.c_str()));
    Send(Control(dialog, kIdScientific), WM_SETTEXT, 0,
         reinterpret_cast<LPARAM>(row.scientific.c_str()));
    PostClick(dialog);
    DWORD start = GetTickCount();
    while (RowCount(list) == static_cast<int>(rowsBefore)) {
        Found found = Look();
        if (!found.boxes.empty()) {
            ReportBox(found.boxes[0]);
            Fail("start %u: a message box instead of a row", cycle);
        }
        if (TimedOut(start))
            Fail("start %u: no row within %lu ms", cycle, gTimeout);
        Sleep(2);
    }
}

// The file must hold exactly the rows shown, oldest first.
void CheckFileHolds(unsigned cycle, const std::vector<Row>& shown)
{
    image::Bytes bytes = ReadFileBytes("Data.txt");
    if (bytes.size() < image::MAP_SIZE)
        Fail("kill %u: the file is %u bytes long", cycle, static_cast<unsigned>(bytes.size()));
    uint64_t node = image::Get32(bytes, image::FIRST_NODE);
    for (size_t i = 0; i < shown.size(); ++i) {
        uint32_t link = node ? image::Get32(bytes, node + image::LINK) : 0;
        if (!link)
            Fail("kill %u: the file holds %u records, %u rows were shown", cycle,
                 static_cast<unsigned>(i), static_cast<unsigned>(shown.size()));
        node += link;
        if (node > image::MAP_SIZE - image::NODE_USED ||
            image::GetName(bytes, node + image::COMMON_NAME) != shown[i].common ||
            image::GetName(bytes, node + image::SCIENTIFIC_NAME) != shown[i].scientific)
            Fail("kill %u: record %u in the file is not \"%s\"", cycle,
                 static_cast<unsigned>(i + 1), shown[i].common.c_str());
    }
    if (node && image::Get32(bytes, node + image::LINK))
        Fail("kill %u: the file holds more records than rows were shown", cycle);
}

} // namespace

void CmdKill(const Args&)
{
    HANDLE process = OpenToEnd(PidOf(WaitDialog()));
    TerminateProcess(process, 9);
    bool ended = WaitForSingleObject(process, gTimeout) == WAIT_OBJECT_0;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!ended)
        Fail("the process did not end within %lu ms", gTimeout);
    Say("exit\t%lu\n", code);
}

// Starts a thread in the program at an address where no code lies: a
// fault that none of the program's own code can handle.
void CmdFault(const Args& args)
{
    uintptr_t address = Number(args[1]);
    HANDLE process = OpenToEnd(PidOf(WaitDialog()));
    HANDLE thread =
        CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(address),
                           nullptr, 0, nullptr);
    DWORD error = GetLastError();
    CloseHandle(process);
    if (!thread)
        Fail("cannot start a thread in the program (%lu)", error);
    CloseHandle(thread);
}

// Starts the program, adds one record, kills it as soon as the row shows
// and starts it again, until the store is full. After every start the
// list must show every record whose row was shown before, newest first,
// and the file must hold them in order.
void CmdKillCycle(const Args& args)
{
    const char* exe = args[1].c_str();
    unsigned cycles = static_cast<unsigned>(Number(args[2]));
    std::vector<Row> shown; // oldest first
    DWORD savedPid = gPid;
    for (unsigned cycle = 1; cycle <= cycles + 1; ++cycle) {
        Started started = Start(exe);
        try {
            gPid = started.pid;
            HWND dialog = WaitDialog();
            CheckRowsShown(cycle, dialog, shown);
            if (cycle <= cycles) {
                Row row{"Killed " + std::to_string(cycle), "Interrupta " + std::to_string(cycle)};
                AddAndWaitForRow(cycle, dialog, row, shown.size());
                shown.push_back(row);
            }
        } catch (...) {
            gPid = savedPid;
            Stop(started);
            throw;
        }
        gPid = savedPid;
        Stop(started);
        if (cycle <= cycles)
            CheckFileHolds(cycle, shown);
    }
    Say("cycles\t%u\trecords\t%u\n", cycles, static_cast<unsigned>(shown.size()));
}

} // namespace driver
