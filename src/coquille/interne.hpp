#pragma once
// The shell's own state, shared by its parts (window, scheme, bridge, drag,
// dialogs). Everything here lives on the main loop unless marked otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "coquille/coquille.hpp"

namespace vornal::coquille {

// Runs the function on the main loop, from any thread.
void sur_boucle(std::function<void()> travail);

// A move drag armed by the page and started on the first 4 px of motion.
struct Deplacement {
  bool presse = false;
  bool arme = false;
  guint bouton = 0;
  guint32 temps = 0;
  double x_presse = 0, y_presse = 0;  // root coordinates of the press
  double x = 0, y = 0;                // last root coordinates seen
};

// The page brought back after its web process ended. A page that ends again
// before it has held a while is not loaded once more (no loop of reloads).
struct Relance {
  bool rechargee = false;  // loaded again since its web process last ended
  bool perdue = false;     // ended again at once: the message shows
  std::optional<std::chrono::steady_clock::time_point> revenue;  // that load finished
};

// What the page was last told of whether the window can be seen, and why.
struct Visibilite {
  bool affichee = true;    // mapped by the window manager
  bool obscurcie = false;  // wholly under other windows
  bool annoncee = true;    // what the page last heard
};

class Coquille : public Application {
 public:
  Coquille(Constructeur constructeur, ContexteApplication contexte)
      : constructeur_(std::move(constructeur)), contexte_(std::move(contexte)) {}

  // Application, callable from any thread.
  void emettre(std::string_view evenement, std::string charge_json) override;
  void quitter(int code) override;
  std::shared_ptr<Fenetre> fenetre(std::string_view libelle) override;
  std::optional<std::string> demander_dossier(std::string_view titre) override;
  void ceder_instance() override;

  Resultat<void> ouvrir();  // creates the context, the view and the window
  int executer();

  // Main loop only.
  void traiter_page(WebKitURISchemeRequest* requete);
  void traiter_pont(WebKitURISchemeRequest* requete);
  void operation(std::string_view nom, const nlohmann::json& arguments,
                 const std::shared_ptr<Repondeur>& repondeur);
  void minimiser();
  void restaurer();
  void donner_focus();
  void fermer();
  void basculer_maximisation();
  bool est_maximisee() const;
  // A close asked by the window manager (or the page): refused during a game.
  bool refuser_fermeture();
  // Tells the view where the pointer is after a native dialog held it.
  void resynchroniser_pointeur();

  // Whether the window can be seen (visibilite.cpp).
  void brancher_visibilite();
  void sur_affichage(bool affichee);
  void sur_obscurcissement(bool obscurcie);

  // Drag regions (deplacement.cpp).
  void brancher_deplacement();
  void armer_deplacement();
  bool sur_pression(GdkEventButton* e);
  bool sur_relachement(GdkEventButton* e);
  bool sur_mouvement(GdkEventMotion* e);

  // The window's size and place on its monitor (placement.cpp).
  void placer_dans_zone_de_travail();
  // The page's right-click menu (menu_contextuel.cpp).
  void brancher_menu_contextuel();
  // The web process's end: the page loaded again, or a native message
  // (processus_web.cpp).
  void brancher_fin_processus_web();
  void sur_fin_processus_web(WebKitWebProcessTerminationReason raison);
  void montrer_page_perdue();

  const ContexteApplication& contexte() const { return contexte_; }

 private:
  // The steps of ouvrir, in their order.
  void creer_contexte_web();
  void creer_vue();
  void brancher_vue();
  void creer_fenetre();
  void brancher_fenetre();
  void montrer();

  void commencer_deplacement();
  void brancher_automatisation();
  void page_chargee();
  void page_revenue();
  void annoncer_visibilite();

  Constructeur constructeur_;
  ContexteApplication contexte_;
  WebKitWebContext* contexte_web_ = nullptr;
  GtkWidget* fenetre_ = nullptr;
  WebKitWebView* vue_ = nullptr;
  GtkWidget* calque_ = nullptr;       // the window's child, the view in it
  std::atomic<bool> ouverte_{false};  // any thread
  int code_sortie_ = 0;
  bool premiere_charge_ = true;
  Deplacement deplacement_;
  Visibilite visibilite_;
  Relance relance_;
};

}  // namespace vornal::coquille
