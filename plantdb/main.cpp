// plantdb's entry point: the platform's command line, as UTF-8, run against
// the standard streams.
#include <string>
#include <vector>

#include "console.h"
#include "plantdb.h"

int main(int argc, char** argv)
{
    PrepareStandardStreams();
    std::vector<std::string> args = CommandLineArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    return RunPlantDb(int(args.size()), pointers.data(), stdin, stdout, stderr);
}
