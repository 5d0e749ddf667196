#pragma once
// Object download with resume: Range from the partial file's size, one
// attempt more than `ParametresMaj::attentes` has waits, a stall limit on the
// body, and the final size and digest check.
// Several downloads share one libcurl multi handle (`Telechargements`);
// `telecharger_fichier` runs a single one to its end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/resultat.hpp"
#include "maj/client_maj.hpp"
#include "maj/fil_de_travaux.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

struct DemandeTelechargement {
  std::string sha256;  // the object's name on the server and its expected digest
  std::filesystem::path destination;
  std::uint64_t taille = 0;
  bool sans_partiel = false;  // none is on disk: the first attempt need not look
  // Run on the writing thread once the destination holds the object, with
  // its last-write time; its result ends the download, without a further
  // attempt. Without it the download ends with that time.
  std::function<Resultat<std::uint64_t>(std::uint64_t modif)> placer;
  // Bytes a second the body must keep up over `duree_plancher`; 0 for none.
  std::uint64_t plancher = 0;
};

// Hands out the next download to start, with the id the caller knows it by;
// none when the queue is empty.
using FileTelechargements =
    std::function<std::optional<std::pair<std::size_t, DemandeTelechargement>>()>;

// Downloads driven together on one multi handle, on the calling thread, at
// most `ParametresMaj::transferts_max` in progress. A
// small object's body is kept in memory and written, with its placing, by
// one writing thread while the others go on. The byte counter receives each
// byte position of a destination at most once per download; the cancel flag
// is only read.
class Telechargements {
 public:
  using Horloge = std::chrono::steady_clock;

  // With `repris`, the bytes of partial files found at a first attempt go
  // there rather than to `compteur`.
  Telechargements(const ClientMaj& client, std::atomic<std::uint64_t>& compteur,
                  const std::atomic<bool>& annulation, const ParametresMaj& parametres,
                  std::atomic<std::uint64_t>* repris = nullptr);
  ~Telechargements();
  Telechargements(const Telechargements&) = delete;
  Telechargements& operator=(const Telechargements&) = delete;

  // Starts a download known by `id` to the caller.
  void ajouter(std::size_t id, DemandeTelechargement demande);
  // The downloads to start as slots free up, taken from `avancer`.
  void alimenter(FileTelechargements file) { file_ = std::move(file); }

  // Downloads not ended yet (waiting between attempts and writing included).
  std::size_t en_cours() const { return transferts_.size(); }
  // Downloads queued, not ended, or ended and not yet handed out by `avancer`.
  bool actif() const { return file_ || !transferts_.empty() || !finis_.empty(); }

  // Starts queued downloads up to the limit, then drives the transfers until
  // at least one ends or `reveil` passes; returns
  // the ended ones in the order they ended, each with what `placer` gave or
  // the destination's last-write time.
  std::vector<std::pair<std::size_t, Resultat<std::uint64_t>>> avancer(
      std::optional<Horloge::time_point> reveil);

  struct Transfert;

 private:
  std::size_t limite() const;
  void admettre();
  void demarrer_tentative(Transfert& t);
  void lancer_requete(Transfert& t);
  Resultat<bool> relire_partiel(Transfert& t);
  Resultat<void> preparer_requete(Transfert& t);
  void echec_tentative(Transfert& t, Erreur erreur);
  bool a_progresse(const Transfert& t, const Erreur& erreur) const;
  void terminer_requete(Transfert& t, int code_curl);
  void finir(Transfert& t, Resultat<std::uint64_t> resultat);
  void reussir(Transfert& t, std::optional<std::uint64_t> modif);
  void ecrire_en_fond(Transfert& t);
  void recueillir_ecritures();
  FilDeTravaux& disque();
  void retirer_requete(Transfert& t);
  std::size_t recevoir(Transfert& t, const char* donnees, std::size_t longueur);

  const ClientMaj& client_;
  std::atomic<std::uint64_t>& compteur_;
  std::atomic<std::uint64_t>* repris_;
  const std::atomic<bool>& annulation_;
  const ParametresMaj& parametres_;
  CURLM* multi_;
  FileTelechargements file_;  // empty once it has nothing more
  std::map<std::size_t, std::unique_ptr<Transfert>> transferts_;
  std::vector<std::pair<std::size_t, Resultat<std::uint64_t>>> finis_;
  std::vector<RequeteCurl> libres_;       // handles of ended requests, for the next ones
  std::unique_ptr<FilDeTravaux> disque_;  // ends before the transfers it writes for
};

// One object into `destination`: success when it holds exactly the object,
// else one error: of kind `annule` ("annule") when cancelled, else a text
// ("connexion : …", "telechargement : erreur …", "telechargement : reponse
// invalide a la reprise (…)", "connexion trop lente (45 s sans donnees)",
// "ecriture : …", "fichier corrompu pendant le telechargement (…)", or the
// system's text). With a `plancher`, a body slower than that also fails the
// attempt ("connexion trop lente (moins de …)"). An attempt that added bytes
// to the destination does not count among the attempts.
Resultat<void> telecharger_fichier(const ClientMaj& client, const std::string& sha256,
                                   const std::filesystem::path& destination,
                                   std::atomic<std::uint64_t>& compteur,
                                   const std::atomic<bool>& annulation, std::uint64_t taille,
                                   const ParametresMaj& parametres = {},
                                   std::uint64_t plancher = 0);

}  // namespace vornal
