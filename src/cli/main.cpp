// The tessark command-line tool.

#include "cli/command.h"

#include <iostream>

int main(int argc, char** argv)
{
    CliStreams streams{std::cout, std::cerr};
    return runTessark(argc, argv, streams);
}
