// Looks a raw ECU code up through the classes, then counts faults through the database layer.
#include <CDataBase.h>
#include <CTable.h>
#include <InfosDefauts.h>
#include <UnDefaut.h>
#include <qelt.h>

#include <iostream>
#include <vector>

// Looks RAWCODE up for ECU 101 between QELT_Connect and QELT_Disconnect, then opens a CDataBase of
// its own on the same file to count the rows of FAULT. Exits with 2 on wrong usage and 1 on
// failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: consumer DATABASE RAWCODE\n";
        return 2;
    }
    if (!QELT_Connect("", argv[1], "", "")) {
        std::cerr << "cannot connect\n";
        QELT_Disconnect();
        return 1;
    }
    // The list holds one record with just its raw code set as the key; the lookup fills in that
    // same record.
    std::vector<UnDefaut> defauts(1);
    defauts[0].SetPCodeBrut(argv[2]);
    InfosDefauts infos;
    const bool ok = infos.GetInfosDefauts(101, defauts);
    QELT_Disconnect();
    if (!ok) {
        std::cerr << "lookup failed\n";
        return 1;
    }
    std::cout << defauts[0].GetLibelle() << '|' << defauts[0].GetHelpText() << '\n';

    CDataBase database(argv[1], "", "STANDARD");
    CTable table(database, "");
    if (!database.Connect("", "", nullptr) || !table.ExecQuery("SELECT COUNT(*) AS N FROM FAULT")) {
        std::cerr << "count failed\n";
        return 1;
    }
    table.MoveFirst();
    short count = 0;
    table.GetShortValueAt(count, "N");
    std::cout << count << " faults\n";
    return 0;
}
