// Windowed start only on this branch; the headless test installation joins
// it when the branches meet.
#include "main/demarrage_fenetre.hpp"

int main(int argc, char** argv) { vornal::demarrer_fenetre(argc, argv, nullptr); }
