// The definition recognizer: reads one source file through the filter chain
// and writes its section of the index file.
#pragma once

#include <cstdio>
#include <string>

#include "builder/filter_chain.h"

constexpr int STATEMENT_TEXT_SIZE = 8192;

// Scans the text that reader delivers and writes an entry line to index for
// each definition found. Returns whether it wrote one. With lost, tells what
// construct the text ended inside, if the end of the file was lost in one.
bool scan_definitions(ByteReader& reader, std::FILE* index, LostText* lost = nullptr);

// The identifier at the end of text once trailing white space is cut off;
// empty when there is none or it begins with a digit.
std::string extract_name(const char* text);

// Character classes of the builder, on source bytes; no special code belongs
// to either.
bool is_white_space(int c);
bool is_identifier_character(int c);
