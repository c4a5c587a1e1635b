// IDs shared by the program's code and its resource script. Plain defines
// only: the resource compiler reads this file too.
#pragma once

#define IDI_APP 100

#define IDD_MAIN 1000
#define IDC_ADDRECORD 1001
#define IDC_COMMONNAME 1002
#define IDC_SCIENTIFICNAME 1003

// The plant list is made at run time, not in the template.
#define IDC_PLANTLIST 5000
