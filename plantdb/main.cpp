#include "console.h"
#include "plantdb.h"

int main(int argc, char** argv)
{
    PrepareStandardStreams();
    return RunPlantDb(argc, argv, stdout, stderr);
}
