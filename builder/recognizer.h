// The definition recognizer: reads one source file through the filter chain
// and writes its section of the index file.
#pragma once

#include <string>

#include "builder/filter_chain.h"
#include "index/entry_sink.h"

constexpr int STATEMENT_TEXT_SIZE = 8192;

// Scans the text that reader delivers and hands sink an entry for each
// definition found (the heading and the end of the section are the
// caller's). Returns what construct the text ended inside, if
// the end of the file was lost in one.
LostText scan_definitions(ByteReader& reader, EntrySink& sink);

// The identifier at the end of text once trailing white space is cut off;
// empty when there is none or it begins with a digit.
std::string extract_name(const char* text);
