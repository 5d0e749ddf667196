#pragma once
// What the build turns ui/, config/ and the bridge script into
// (outils/embarquer.py writes the definition).

#include <cstdint>
#include <span>
#include <string_view>

namespace vornal::coquille {

// One page file: its "/path", its Brotli bytes and its size once decompressed.
struct FichierEmbarque {
  std::string_view chemin;
  std::span<const unsigned char> compresse;
  std::size_t taille = 0;
};

struct EmpreintesPage {
  std::string_view page;
  std::span<const std::string_view> empreintes;
};

struct ReglagesFenetre {
  std::string_view libelle, page, titre;
  int largeur = 0, hauteur = 0, largeur_min = 0, hauteur_min = 0;
  bool centree, redimensionnable, maximisable, minimisable, fermable, decorations, ombre, visible,
      focus, plein_ecran, maximisee, transparente, toujours_devant, depot_fichiers, scripts,
      raccourcis_zoom, navigation_privee;
  struct {
    std::uint8_t rouge, vert, bleu, alpha;
  } fond;
};

struct DonneesGenerees {
  std::string_view nom, version, identifiant, description, paquet;
  ReglagesFenetre fenetre;
  std::span<const std::string_view> politique;  // directives, in order
  std::string_view empreinte_globale;           // "'sha256-…'" of the bridge script
  std::span<const EmpreintesPage> empreintes_pages;
  std::span<const std::span<const unsigned char>> icones;  // PNG files, smallest first
  std::string_view identifiant_permissions;
  std::span<const std::string_view> fenetres_permises;
  std::span<const std::string_view> operations;  // "groupe:operation"
  std::string_view script_pont;
  const FichierEmbarque* fichiers = nullptr;  // in slot order
  const std::uint32_t* deplacements = nullptr;
  std::size_t nombre_fichiers = 0;
};

const DonneesGenerees& donnees_generees();

}  // namespace vornal::coquille
