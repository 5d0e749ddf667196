#pragma once
// The launcher log: journal.txt in the data folder, one "[unix time] message"
// line per event, rotated to journal_ancien.txt above 2,000,000 bytes.

#include <filesystem>
#include <string_view>

namespace vornal {

// journal.txt in the data folder.
std::filesystem::path chemin_journal();

// Appends one line; callable from any thread; never fails.
void journaliser(std::string_view message);

}  // namespace vornal
