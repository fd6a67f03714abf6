/*
 * Reads a whole file in binary mode into a string and parses it without exceptions. Open failures
 * and parse failures both become CommandFailure messages that begin with the path.
 */
#include "cli/jsonInput.h"

#include "cli/command.h"

#include <fstream>
#include <sstream>

nlohmann::json readJsonFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandFailure{path + ": cannot be opened"};
    std::stringstream text;
    text << in.rdbuf();
    return parseJsonText(text.str(), path);
}

nlohmann::json parseJsonText(const std::string& text, const std::string& source)
{
    // With exceptions turned off, bad JSON yields a discarded value instead of throwing.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) throw CommandFailure{source + ": not valid JSON"};
    return document;
}
