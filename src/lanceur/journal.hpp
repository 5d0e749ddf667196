#pragma once
// The launcher log: journal.txt in the data folder, one "[unix time] message"
// line per event, rotated to journal_ancien.txt above 2,000,000 bytes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vornal {

// journal.txt in the data folder.
std::filesystem::path chemin_journal();

// Appends one line; callable from any thread; never fails. Control
// characters are escaped and an overlong message is cut, so every line of
// the file is one whole "[seconds] " line written here.
void journaliser(std::string_view message);

// A value from outside (a pseudo, a path, a server's text) as it goes into a
// message: control characters (U+0000 to U+001F, U+007F) escaped as \n, \r,
// \t or \u00XX, and past `taille_valeur_journal` bytes cut with "…". Only
// the log sees this form.
inline constexpr std::size_t taille_valeur_journal = 1024;
std::string valeur_journal(std::string_view valeur);

}  // namespace vornal
