#include "maj/telechargement.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <system_error>
#include <variant>

#include "maj/ecrivain.hpp"
#include "maj/empreinte.hpp"
#include "maj/statut_http.hpp"
#include "maj/tampon_lecture.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

using Genre = Erreur::Genre;

// The destination's stdio buffer: a small object goes out in one write, and
// stdio does not stat the file to size a buffer of its own.
constexpr std::size_t taille_tampon_fichier = 64 << 10;
// Objects from this size on are written and hashed off the transfer thread.
constexpr std::uint64_t taille_en_fond = 4 << 20;
// Objects up to this size wait in memory and reach the disk in one write on
// the writing thread: one for each transfer in progress (`transferts_max`)
// at most is held at once.
constexpr std::uint64_t taille_en_memoire = 256 << 10;
constexpr const char* message_lent = "connexion trop lente (45 s sans donnees)";

// A failure of the link itself, before or during the answer.
Erreur erreur_connexion(std::string_view detail) {
  return {Genre::autre, "connexion : " + std::string(detail)};
}

std::string message_plancher(std::uint64_t plancher, std::chrono::milliseconds duree) {
  const std::string debit = plancher % 1024 == 0 ? std::to_string(plancher / 1024) + " Kio/s"
                                                 : std::to_string(plancher) + " o/s";
  const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(duree).count();
  return "connexion trop lente (moins de " + debit + " pendant " + std::to_string(secondes) + " s)";
}

// Whether the body fell under its floor over the window now ended; a window
// that kept up starts the next one.
bool sous_le_plancher(Telechargements::Transfert& t,
                      Telechargements::Horloge::time_point maintenant, std::uint64_t plancher,
                      std::chrono::milliseconds duree);

// An answer to a resume that cannot continue the partial file, which it
// leaves as it was.
Erreur reprise_refusee(const std::string& detail) {
  return {Genre::autre, "telechargement : reponse invalide a la reprise (" + detail + ")"};
}
Erreur longueur_refusee(std::uint64_t octets, std::uint64_t taille) {
  return reprise_refusee(std::to_string(octets) + " octets au lieu de " + std::to_string(taille));
}

Erreur corrompu(std::uint64_t recus, std::uint64_t taille) {
  return {Genre::corrompu, "fichier corrompu pendant le telechargement (" + std::to_string(recus) +
                               " octets recus sur " + std::to_string(taille) + ")"};
}

std::string texte_errno() {
  return texte_erreur_systeme(std::error_code(errno, std::system_category()));
}
Erreur erreur_errno() { return {Genre::autre, texte_errno()}; }

struct FermeFichier {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Fichier = std::unique_ptr<std::FILE, FermeFichier>;

// Closes the destination, reporting a failure of the pending writes.
Resultat<void> fermer(Fichier& f) {
  if (!f) return {};
  std::FILE* brut = f.release();
  const bool vide = std::fflush(brut) == 0;
  const std::string erreur = vide ? std::string() : texte_errno();
  if (std::fclose(brut) != 0 && vide) return Echec(texte_errno());
  if (!vide) return Echec(erreur);
  return {};
}

}  // namespace

namespace {

// Where an attempt's body goes: nowhere before its final head, else kept
// whole in memory (a small object) or streamed to a file.
struct SansCorps {};
struct EnMemoire {
  std::string corps;
  bool ajout = false;  // follows what the destination holds
};
struct VersFichier {
  std::unique_ptr<Ecrivain> ecrivain;
};
using Puits = std::variant<SansCorps, EnMemoire, VersFichier>;

// What one attempt knows; the next one starts from a fresh value.
struct Tentative {
  Sha256 empreinte;  // until the body starts; then the writer holds it
  std::uint64_t recu = 0;
  std::uint64_t partiel = 0;  // what the destination held when the request went out
  // A whole body answering a resume, not longer than the partial yet: until
  // it is, the partial stays and a streamed body goes to `provisoire`.
  bool en_attente = false;
  std::optional<fs::path> provisoire;
  bool avance = false;         // the destination holds more of the object than at the start
  bool plage_refusee = false;  // a 416 answered the range
  bool sous_plancher = false;  // ended by the body's floor: a trickle is no progress
  std::optional<std::uint64_t> longueur_annoncee;  // Content-Length of the answer being read
  std::optional<std::string> plage_annoncee;       // its Content-Range
  Puits puits;
  RequeteCurl requete;
  bool avec_plage = false;
  bool entete_recu = false;
  Telechargements::Horloge::time_point debut_requete;
  Telechargements::Horloge::time_point derniere_donnee;
  // The floor's window: since when, and what was received then.
  Telechargements::Horloge::time_point debut_plancher;
  std::uint64_t recu_plancher = 0;
  std::optional<Erreur> erreur;  // set by a callback that stopped the transfer
  char tampon_erreur[CURL_ERROR_SIZE] = {};
};

}  // namespace

// What one download keeps across its attempts.
struct Telechargements::Transfert {
  std::size_t id = 0;
  DemandeTelechargement demande;
  std::string adresse;
  std::uint64_t credite = 0;
  std::size_t tentative = 0;      // attempts started since the last one that made progress
  bool premiere = true;           // no attempt has looked at the destination yet
  bool plage_abandonnee = false;  // the partial was dropped once after a 416
  Erreur derniere_erreur;
  std::optional<Horloge::time_point> reprise;  // waiting before the next attempt
  std::unique_ptr<char[]> tampon_fichier;      // outlives the writer, which closes the file
  Tentative essai;

  Telechargements* pilote = nullptr;

  // What the body holds goes to the destination; a whole body replaces a
  // partial only when it holds more.
  void vider() {
    if (auto* m = std::get_if<EnMemoire>(&essai.puits)) {
      if (m->ajout ? !m->corps.empty() : (essai.partiel == 0 || m->corps.size() > essai.partiel))
        (void)plateforme::ecrire_fichier(demande.destination, m->corps, m->ajout);
    }
    abandonner_corps();
  }

  // The body so far is dropped: the destination is about to go, or stays.
  void abandonner_corps() {
    essai.puits = SansCorps{};
    oublier_provisoire();
  }

  void oublier_provisoire() {
    if (!essai.provisoire) return;
    std::error_code ec;
    fs::remove(*essai.provisoire, ec);
    essai.provisoire.reset();
  }

  void crediter(std::atomic<std::uint64_t>& compteur) {
    if (essai.recu > credite) {
      compteur.fetch_add(essai.recu - credite, std::memory_order_relaxed);
      credite = essai.recu;
    }
  }
  void crediter() { crediter(pilote->compteur_); }
};

namespace {

using Transfert = Telechargements::Transfert;

bool sous_le_plancher(Transfert& t, Telechargements::Horloge::time_point maintenant,
                      std::uint64_t plancher, std::chrono::milliseconds duree) {
  if (maintenant - t.essai.debut_plancher < duree) return false;
  const std::uint64_t attendus = plancher * static_cast<std::uint64_t>(duree.count()) / 1000;
  if (t.essai.recu - t.essai.recu_plancher < attendus) return true;
  t.essai.debut_plancher = maintenant;
  t.essai.recu_plancher = t.essai.recu;
  return false;
}

// Header names and units: ASCII, whatever the locale.
bool egal_sans_casse(std::string_view a, std::string_view b) {
  const auto bas = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::ranges::equal(a, b, [&](char x, char y) { return bas(x) == bas(y); });
}

std::optional<std::uint64_t> lire_nombre(std::string_view texte) {
  std::uint64_t n = 0;
  const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), n);
  if (erreur != std::errc() || fin == texte.data()) return std::nullopt;
  return n;
}

// The first byte of "bytes N-M/T", none when it reads otherwise.
std::optional<std::uint64_t> debut_plage(std::string_view plage) {
  constexpr std::string_view unite = "bytes ";
  if (plage.size() < unite.size() || !egal_sans_casse(plage.substr(0, unite.size()), unite))
    return std::nullopt;
  plage.remove_prefix(unite.size());
  const std::size_t tiret = plage.find('-');
  if (tiret == std::string_view::npos) return std::nullopt;
  const auto debut = lire_nombre(plage.substr(0, tiret));
  if (!debut || std::to_string(*debut).size() != tiret) return std::nullopt;
  return debut;
}

// The heads the body depends on, from one line of the answer's head.
void lire_entete(Transfert& t, std::string_view ligne) {
  if (ligne.starts_with("HTTP/")) {  // a new answer (after a redirect or an interim one)
    t.essai.longueur_annoncee.reset();
    t.essai.plage_annoncee.reset();
    return;
  }
  const std::size_t deux_points = ligne.find(':');
  if (deux_points == std::string_view::npos) return;
  const std::string_view nom = ligne.substr(0, deux_points);
  std::string_view valeur = ligne.substr(deux_points + 1);
  while (!valeur.empty() && (valeur.front() == ' ' || valeur.front() == '\t'))
    valeur.remove_prefix(1);
  while (!valeur.empty() && (valeur.back() == ' ' || valeur.back() == '\t' ||
                             valeur.back() == '\r' || valeur.back() == '\n'))
    valeur.remove_suffix(1);
  if (egal_sans_casse(nom, "content-length")) {
    t.essai.longueur_annoncee = lire_nombre(valeur);
    if (t.essai.longueur_annoncee &&
        std::to_string(*t.essai.longueur_annoncee).size() != valeur.size())
      t.essai.longueur_annoncee.reset();
  } else if (egal_sans_casse(nom, "content-range")) {
    t.essai.plage_annoncee = std::string(valeur);
  }
}

size_t recevoir_entete(char* donnees, size_t taille, size_t n, void* utilisateur) {
  auto& t = *static_cast<Transfert*>(utilisateur);
  const std::size_t longueur = taille * n;
  const std::string_view ligne(donnees, longueur);
  if (ligne != "\r\n" && ligne != "\n") {
    lire_entete(t, ligne);
    return longueur;
  }
  long code = 0;
  curl_easy_getinfo(t.essai.requete.get(), CURLINFO_RESPONSE_CODE, &code);
  // Interim and redirect heads: libcurl goes on to the next one.
  if (code < 200 || (code >= 300 && code < 400)) return longueur;
  t.essai.entete_recu = true;
  t.essai.derniere_donnee = Telechargements::Horloge::now();
  if (code < 200 || code > 299) {
    // A range the server will not serve: the partial is dropped, once.
    t.essai.plage_refusee = code == 416 && t.essai.avec_plage && !t.plage_abandonnee;
    t.essai.erreur = Erreur{Genre::autre, "telechargement : erreur " + texte_statut(code)};
    return 0;
  }
  t.abandonner_corps();  // its file, if any, lets go of the buffer first
  const bool ajout = code == 206 && t.essai.avec_plage;
  if (ajout && t.essai.plage_annoncee) {
    // Bytes from elsewhere in the object would be appended as if they followed.
    const auto debut = debut_plage(*t.essai.plage_annoncee);
    if (debut != t.essai.recu) {
      t.essai.erreur = reprise_refusee(
          (debut ? "plage a partir de " + std::to_string(*debut) : std::string("plage illisible")) +
          " au lieu de " + std::to_string(t.essai.recu));
      return 0;
    }
  }
  if (!ajout && t.essai.avec_plage) {
    // A whole body to a resume (a proxy's or a captive portal's page as well
    // as the object itself) restarts the object only at its signed size;
    // without a length, once it holds more than the partial.
    if (t.essai.longueur_annoncee && *t.essai.longueur_annoncee != t.demande.taille) {
      t.essai.erreur = longueur_refusee(*t.essai.longueur_annoncee, t.demande.taille);
      return 0;
    }
    t.essai.en_attente = !t.essai.longueur_annoncee;
  }
  if (!ajout) {
    // The whole object: the digest starts again from the first byte.
    t.essai.empreinte = Sha256();
    t.essai.recu = 0;
  }
  t.essai.debut_plancher = t.essai.derniere_donnee;
  t.essai.recu_plancher = t.essai.recu;
  if (t.demande.taille <= taille_en_memoire) {
    // Opened, written and closed at the end, like a stdio buffer flushed.
    EnMemoire memoire{.corps = {}, .ajout = ajout};
    memoire.corps.reserve(t.demande.taille - t.essai.recu);
    t.essai.puits = std::move(memoire);
    return longueur;
  }
  // What the digest has seen is kept only in a file of ours: a link or a
  // FIFO found now is refused, the next attempt starting from nothing.
  if (t.essai.en_attente) t.essai.provisoire = fs::path(t.demande.destination) += ".neuf";
  auto ouvert = plateforme::ouvrir_en_ecriture(
      t.essai.provisoire ? *t.essai.provisoire : t.demande.destination,
      ajout ? plateforme::Ouverture::reprendre : plateforme::Ouverture::remplacer);
  if (!ouvert) {
    t.essai.erreur = std::move(ouvert.error());
    return 0;
  }
  std::FILE* fichier = ouvert->release();
  const bool en_fond = t.demande.taille >= taille_en_fond;
  if (!en_fond && !t.tampon_fichier)
    t.tampon_fichier = std::make_unique_for_overwrite<char[]>(taille_tampon_fichier);
  t.essai.puits = VersFichier{std::make_unique<Ecrivain>(
      fichier, std::move(t.essai.empreinte), en_fond,
      en_fond ? std::span<char>()
              : std::span<char>(t.tampon_fichier.get(), taille_tampon_fichier))};
  return longueur;
}

}  // namespace

Telechargements::Telechargements(const ClientMaj& client, std::atomic<std::uint64_t>& compteur,
                                 const std::atomic<bool>& annulation,
                                 const ParametresMaj& parametres,
                                 std::atomic<std::uint64_t>* repris)
    : client_(client),
      compteur_(compteur),
      repris_(repris),
      annulation_(annulation),
      parametres_(parametres),
      multi_(curl_multi_init()) {}

Telechargements::~Telechargements() {
  disque_.reset();  // its last jobs done, before the multi handle it wakes goes
  for (auto& [id, t] : transferts_) {
    retirer_requete(*t);
    t->vider();
  }
  transferts_.clear();
  libres_.clear();
  if (multi_) curl_multi_cleanup(multi_);
}

void Telechargements::ajouter(std::size_t id, DemandeTelechargement demande) {
  auto t = std::make_unique<Transfert>();
  t->id = id;
  t->adresse = adresse_maj() + "/fichiers/" + demande.sha256;
  t->demande = std::move(demande);
  t->pilote = this;
  Transfert& ref = *t;
  transferts_.emplace(id, std::move(t));
  demarrer_tentative(ref);
}

std::size_t Telechargements::limite() const {
  return std::max<std::size_t>(1, parametres_.transferts_max);
}

void Telechargements::admettre() {
  while (file_ && transferts_.size() < limite()) {
    auto suivante = file_();
    if (!suivante) {
      file_ = nullptr;
      return;
    }
    ajouter(suivante->first, std::move(suivante->second));
  }
}

void Telechargements::finir(Transfert& t, Resultat<std::uint64_t> resultat) {
  retirer_requete(t);
  t.vider();  // pending writes completed, what was written stays
  finis_.emplace_back(t.id, std::move(resultat));
  transferts_.erase(t.id);  // `t` is gone from here on
}

void Telechargements::retirer_requete(Transfert& t) {
  if (t.essai.requete) {
    curl_multi_remove_handle(multi_, t.essai.requete.get());
    // Kept for a next request: a new handle per object costs more than the
    // transfer of a small one.
    if (libres_.size() < limite()) libres_.push_back(std::move(t.essai.requete));
    t.essai.requete.reset();
  }
}

// Step one of an attempt: the cancel check, then either the wait before it or
// the attempt itself.
void Telechargements::demarrer_tentative(Transfert& t) {
  if (annulation_.load()) return finir(t, Echec(Genre::annule, "annule"));
  ++t.tentative;
  if (t.tentative >= 2) {
    t.reprise = Horloge::now() + parametres_.attentes[t.tentative - 2];
    return;
  }
  lancer_requete(t);
}

void Telechargements::lancer_requete(Transfert& t) {
  t.reprise.reset();
  if (annulation_.load()) return finir(t, Echec(Genre::annule, "annule"));
  retirer_requete(t);
  t.abandonner_corps();
  t.essai = Tentative{};
  const auto presente = relire_partiel(t);
  if (!presente) return echec_tentative(t, std::move(presente.error()));
  t.essai.partiel = t.essai.recu;

  if (t.essai.recu >= t.demande.taille) {
    if (t.demande.taille == 0 && !*presente) {
      auto vide =
          plateforme::ouvrir_en_ecriture(t.demande.destination, plateforme::Ouverture::remplacer);
      if (!vide) return echec_tentative(t, std::move(vide.error()));
      Fichier f(vide->release());
      if (auto r = fermer(f); !r) return echec_tentative(t, std::move(r.error()));
    }
    return terminer_requete(t, CURLE_OK);
  }
  if (auto prete = preparer_requete(t); !prete) return echec_tentative(t, std::move(prete.error()));
  t.essai.debut_requete = Horloge::now();
  if (curl_multi_add_handle(multi_, t.essai.requete.get()) != CURLM_OK) {
    t.essai.requete.reset();
    return echec_tentative(t, erreur_connexion("client HTTP"));
  }
}

// What the destination already holds: dropped when it cannot be the
// object's start, else fed to the digest and credited. Whether a file is
// there.
Resultat<bool> Telechargements::relire_partiel(Transfert& t) {
  const fs::path& dest = t.demande.destination;
  const std::uint64_t taille = t.demande.taille;
  std::error_code ec;
  std::optional<plateforme::Attributs> presente;
  // A later attempt finds what the earlier ones wrote; an empty object's
  // file is made here, so it is looked at too.
  const bool premiere = std::exchange(t.premiere, false);
  if (!premiere || !t.demande.sans_partiel || taille == 0) presente = plateforme::attributs(dest);
  if (presente &&
      (presente->genre != plateforme::Attributs::Genre::fichier || presente->liens != 1)) {
    // Not a file of ours (a link, a FIFO…): never resumed, never followed.
    fs::remove(dest, ec);
    presente.reset();
  }
  if (presente && presente->taille > taille) {
    fs::remove(dest, ec);
    return false;
  }
  if (!presente || presente->taille == 0) return presente.has_value();
  // Resume: the digest first sees what the partial file already holds.
  auto ouvert = plateforme::ouvrir_en_lecture(dest);
  if (!ouvert) return Echec(std::move(ouvert.error()));
  Fichier lecture(ouvert->release());
  const auto tampon = std::make_unique_for_overwrite<TamponLecture>();
  // What the first attempt finds was left by an earlier run. Counted as it
  // is read back: a large partial on a slow disk takes minutes.
  std::atomic<std::uint64_t>& credit = premiere && repris_ ? *repris_ : compteur_;
  for (;;) {
    const std::size_t lu = std::fread(tampon->octets, 1, TamponLecture::taille, lecture.get());
    if (lu > 0) {
      t.essai.empreinte.ajouter(tampon->octets, lu);
      t.essai.recu += lu;
      t.crediter(credit);
      if (parametres_.partiel_relu) parametres_.partiel_relu(t.essai.recu);
    }
    if (lu < TamponLecture::taille) {
      if (std::ferror(lecture.get())) return Echec(erreur_errno());
      return true;
    }
  }
}

// The attempt's handle, a kept one when there is one, set for this request.
Resultat<void> Telechargements::preparer_requete(Transfert& t) {
  if (!libres_.empty()) {
    // Its shared settings stay; what this request sets below is set afresh.
    t.essai.requete = std::move(libres_.back());
    libres_.pop_back();
    if (!viser(t.essai.requete.get(), t.adresse)) t.essai.requete.reset();
  }
  if (!t.essai.requete) {
    auto requete = client_.requete(t.adresse);
    if (!requete) return Echec(erreur_connexion(requete.error().texte));
    t.essai.requete = std::move(*requete);
  }
  CURL* c = t.essai.requete.get();
  t.essai.avec_plage = t.essai.recu > 0;
  const std::string plage = std::to_string(t.essai.recu) + "-";
  // Copied by libcurl; none clears the range of a handle's earlier request.
  curl_easy_setopt(c, CURLOPT_RANGE, t.essai.avec_plage ? plage.c_str() : nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.essai.tampon_erreur);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &recevoir_entete);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
        auto& tr = *static_cast<Transfert*>(u);
        return tr.pilote->recevoir(tr, d, s * n);
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  return {};
}

void Telechargements::echec_tentative(Transfert& t, Erreur erreur) {
  retirer_requete(t);
  t.vider();
  if (erreur.genre == Genre::annule) return finir(t, Echec(std::move(erreur)));
  // A link that cuts but moves is not failing: the count starts again, and
  // the next attempt goes at once.
  if (a_progresse(t, erreur)) t.tentative = 0;
  if (t.tentative >= parametres_.attentes.size() + 1) return finir(t, Echec(std::move(erreur)));
  t.derniere_erreur = std::move(erreur);
  demarrer_tentative(t);
}

// Whether the attempt that ended so left more of the object in the
// destination than it found there.
bool Telechargements::a_progresse(const Transfert& t, const Erreur& erreur) const {
  if (!t.essai.avance || t.essai.sous_plancher || erreur.genre == Genre::disque ||
      erreur.genre == Genre::corrompu)
    return false;
  const auto a = plateforme::attributs(t.demande.destination);
  return a && a->genre == plateforme::Attributs::Genre::fichier && a->taille > t.essai.partiel;
}

// The end of a request (or of an attempt that needed none): pending writes,
// then the final check.
void Telechargements::terminer_requete(Transfert& t, int code_curl) {
  long statut = 0;
  if (t.essai.requete) curl_easy_getinfo(t.essai.requete.get(), CURLINFO_RESPONSE_CODE, &statut);
  const bool requete_faite = static_cast<bool>(t.essai.requete);
  retirer_requete(t);
  if (t.essai.erreur && t.essai.plage_refusee) {
    // The object is fetched from its first byte, within the same attempt.
    t.plage_abandonnee = true;
    std::error_code ec;
    fs::remove(t.demande.destination, ec);
    return lancer_requete(t);
  }
  if (t.essai.erreur) {
    Erreur e = std::move(*t.essai.erreur);
    t.essai.erreur.reset();
    if (e.genre == Genre::annule) return finir(t, Echec(std::move(e)));
    if (e.genre == Genre::corrompu) {
      t.abandonner_corps();
      std::error_code ec;
      fs::remove(t.demande.destination, ec);
    }
    return echec_tentative(t, std::move(e));
  }
  if (code_curl != CURLE_OK) {
    return echec_tentative(t,
                           erreur_connexion(texte_echec_client(code_curl, t.essai.tampon_erreur)));
  }
  if (requete_faite && std::holds_alternative<SansCorps>(t.essai.puits)) {
    // No final 2xx head reached the callback (a redirect that was not followed).
    return echec_tentative(t, {Genre::autre, "telechargement : erreur " + texte_statut(statut)});
  }
  if (t.essai.en_attente) {
    // A whole body no longer than the partial: not the object.
    t.abandonner_corps();
    return echec_tentative(t, longueur_refusee(t.essai.recu, t.demande.taille));
  }
  std::string empreinte;
  std::optional<std::uint64_t> modif;
  if (auto* fichier = std::get_if<VersFichier>(&t.essai.puits)) {
    auto fin = fichier->ecrivain->terminer();
    t.essai.puits = SansCorps{};
    if (!fin) return echec_tentative(t, std::move(fin.error()));
    empreinte = std::move(fin->empreinte);
    modif = fin->modif;
  } else {
    empreinte = t.essai.empreinte.terminer();
  }
  const bool juste = t.essai.recu == t.demande.taille && empreinte == t.demande.sha256;
  if (juste && std::holds_alternative<EnMemoire>(t.essai.puits)) return ecrire_en_fond(t);
  if (juste) return reussir(t, modif);
  // A body checked in memory never reaches the disk.
  t.abandonner_corps();
  std::error_code ec;
  fs::remove(t.demande.destination, ec);
  echec_tentative(t, corrompu(t.essai.recu, t.demande.taille));
}

FilDeTravaux& Telechargements::disque() {
  if (!disque_)
    disque_ = std::make_unique<FilDeTravaux>([multi = multi_] { curl_multi_wakeup(multi); });
  return *disque_;
}

// A checked object: the writing thread places it (or the download ends here).
void Telechargements::reussir(Transfert& t, std::optional<std::uint64_t> modif) {
  const fs::path* destination = &t.demande.destination;
  if (!t.demande.placer)
    return finir(t, modif ? *modif : plateforme::modif_fichier(*destination).value_or(0));
  const auto* placer = &t.demande.placer;  // both outlive the job: `t` waits for it
  disque().confier(t.id, [placer, destination, modif] {
    return (*placer)(modif ? *modif : plateforme::modif_fichier(*destination).value_or(0));
  });
}

// A checked small object: the writing thread writes it, then places it. A
// failed write is one more failed attempt.
void Telechargements::ecrire_en_fond(Transfert& t) {
  const fs::path* destination = &t.demande.destination;
  const auto* placer = t.demande.placer ? &t.demande.placer : nullptr;
  auto& memoire = std::get<EnMemoire>(t.essai.puits);
  disque().confier(t.id,
                   [destination, placer, corps = std::move(memoire.corps),
                    ajout = memoire.ajout]() -> Resultat<std::uint64_t> {
                     auto modif = plateforme::ecrire_fichier(*destination, corps, ajout);
                     if (!modif) return Echec(Genre::disque, std::move(modif.error().texte));
                     if (!placer) return *modif;
                     return (*placer)(*modif);
                   });
  t.essai.puits = SansCorps{};
}

void Telechargements::recueillir_ecritures() {
  if (!disque_) return;
  for (auto& fait : disque_->recuperer()) {
    const auto trouve = transferts_.find(fait.id);
    if (trouve == transferts_.end()) continue;
    Transfert& t = *trouve->second;
    auto& resultat = fait.resultat;
    if (!resultat && resultat.error().genre == Genre::disque) {
      echec_tentative(t, std::move(resultat.error()));
    } else {
      finir(t, std::move(resultat));
    }
  }
}

std::size_t Telechargements::recevoir(Transfert& t, const char* donnees, std::size_t longueur) {
  t.essai.derniere_donnee = Horloge::now();
  if (annulation_.load()) {
    t.essai.erreur = Erreur{Genre::annule, "annule"};
    return CURL_WRITEFUNC_ERROR;
  }
  if (std::holds_alternative<SansCorps>(t.essai.puits)) {
    // The body of a redirect libcurl did not follow (no Location) comes here.
    long code = 0;
    curl_easy_getinfo(t.essai.requete.get(), CURLINFO_RESPONSE_CODE, &code);
    t.essai.erreur = code >= 300 && code < 400
                         ? Erreur{Genre::autre, "telechargement : erreur " + texte_statut(code)}
                         : erreur_connexion("reponse sans en-tete");
    return CURL_WRITEFUNC_ERROR;
  }
  // More than the signed size cannot be the object: stop before the disk
  // fills, and fail like the final check.
  if (t.essai.recu > t.demande.taille || longueur > t.demande.taille - t.essai.recu) {
    t.essai.erreur = t.essai.en_attente
                         ? longueur_refusee(t.essai.recu + longueur, t.demande.taille)
                         : corrompu(t.essai.recu + longueur, t.demande.taille);
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto* memoire = std::get_if<EnMemoire>(&t.essai.puits)) {
    memoire->corps.append(donnees, longueur);
    t.essai.empreinte.ajouter(donnees, longueur);
  } else if (auto ecrit = std::get<VersFichier>(t.essai.puits).ecrivain->ecrire(donnees, longueur);
             !ecrit) {
    t.essai.erreur = std::move(ecrit.error());
    return CURL_WRITEFUNC_ERROR;
  }
  t.essai.recu += longueur;
  if (t.essai.en_attente && t.essai.recu > t.essai.partiel) {
    // Longer than the partial: the object itself, which takes its place.
    if (t.essai.provisoire) {
      std::error_code ec;
      fs::rename(*t.essai.provisoire, t.demande.destination, ec);
      if (ec) {
        t.essai.erreur = Erreur{Genre::autre, texte_erreur_systeme(ec)};
        return CURL_WRITEFUNC_ERROR;
      }
      t.essai.provisoire.reset();
    }
    t.essai.en_attente = false;
  }
  t.essai.avance = t.essai.recu > t.essai.partiel;
  t.crediter();
  return longueur;
}

std::vector<std::pair<std::size_t, Resultat<std::uint64_t>>> Telechargements::avancer(
    std::optional<Horloge::time_point> reveil) {
  admettre();
  auto* multi = multi_;
  while (finis_.empty() && !transferts_.empty()) {
    recueillir_ecritures();
    if (!finis_.empty()) break;
    const auto maintenant = Horloge::now();
    if (reveil && maintenant >= *reveil) break;

    // Attempts whose wait is over, and transfers past a time limit.
    std::vector<Transfert*> a_relancer, lents, muets, trainants;
    for (auto& [id, t] : transferts_) {
      if (t->reprise && maintenant >= *t->reprise) a_relancer.push_back(t.get());
      if (t->essai.requete && t->essai.entete_recu && t->demande.plancher > 0 &&
          sous_le_plancher(*t, maintenant, t->demande.plancher, parametres_.duree_plancher))
        trainants.push_back(t.get());
      if (t->essai.requete && t->essai.entete_recu &&
          maintenant - t->essai.derniere_donnee >= parametres_.sans_donnees)
        lents.push_back(t.get());
      if (t->essai.requete && !t->essai.entete_recu &&
          maintenant - t->essai.debut_requete >= parametres_.attente_entete)
        muets.push_back(t.get());
    }
    for (Transfert* t : a_relancer) lancer_requete(*t);
    for (Transfert* t : lents) echec_tentative(*t, {Genre::autre, message_lent});
    for (Transfert* t : trainants) {
      t->essai.sous_plancher = true;
      echec_tentative(
          *t, {Genre::autre, message_plancher(t->demande.plancher, parametres_.duree_plancher)});
    }
    for (Transfert* t : muets)
      echec_tentative(*t, erreur_connexion(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
    if (!finis_.empty()) break;

    int actifs = 0;
    curl_multi_perform(multi, &actifs);
    (void)actifs;
    int restants = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &restants)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfert* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t) terminer_requete(*t, msg->data.result);
    }
    if (!finis_.empty()) break;

    // Sleep until libcurl has work, bounded by the next deadline.
    auto prochain = Horloge::now() + std::chrono::milliseconds(100);
    if (reveil) prochain = std::min(prochain, *reveil);
    for (auto& [id, t] : transferts_) {
      if (t->reprise) prochain = std::min(prochain, *t->reprise);
      if (t->essai.requete && t->essai.entete_recu)
        prochain = std::min(prochain, t->essai.derniere_donnee + parametres_.sans_donnees);
    }
    const auto attente =
        std::chrono::duration_cast<std::chrono::milliseconds>(prochain - Horloge::now()).count();
    // With only waits between attempts libcurl has nothing to watch and
    // simply sleeps the time out.
    if (attente > 0) curl_multi_poll(multi, nullptr, 0, static_cast<int>(attente), nullptr);
  }
  return std::exchange(finis_, {});
}

Resultat<void> telecharger_fichier(const ClientMaj& client, const std::string& sha256,
                                   const fs::path& destination,
                                   std::atomic<std::uint64_t>& compteur,
                                   const std::atomic<bool>& annulation, std::uint64_t taille,
                                   const ParametresMaj& parametres, std::uint64_t plancher) {
  Telechargements pilote(client, compteur, annulation, parametres);
  pilote.ajouter(0, DemandeTelechargement{sha256, destination, taille, false, {}, plancher});
  for (;;) {
    auto finis = pilote.avancer(std::nullopt);
    if (finis.empty()) continue;
    if (!finis.front().second) return Echec(std::move(finis.front().second.error()));
    return {};
  }
}

}  // namespace vornal
