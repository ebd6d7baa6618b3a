// The definition recognizer: reads one source file through the filter chain
// and writes its section of the index file.
#pragma once

#include <cstdio>
#include <string>

#include "builder/filter_chain.h"

constexpr int STATEMENT_TEXT_SIZE = 8192;

// Scans the source file name and writes its section to index. Returns 0 when
// the section was written, 1 when the file cannot be opened (nothing written)
// or reading it failed (its section is then left unfinished).
int process_file(const char* name, std::FILE* index);

// Scans the text that reader delivers and writes an entry line to index for
// each definition found. Returns whether it wrote one. With lost, tells what
// construct the text ended inside, if the end of the file was lost in one.
bool scan_definitions(ByteReader& reader, std::FILE* index, LostText* lost = nullptr);

// The warning for a file whose text ended inside a construct, with its line
// end; empty when nothing was lost.
std::string lost_text_warning(const char* name, const LostText& lost);

// The identifier at the end of text once trailing white space is cut off;
// empty when there is none or it begins with a digit.
std::string extract_name(const char* text);

// Character classes of the builder, on source bytes; no special code belongs
// to either.
bool is_white_space(int c);
bool is_identifier_character(int c);
