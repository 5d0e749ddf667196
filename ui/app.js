// Module de la page : état du bouton principal, vues, panneau, fenêtre ; les
// écrans de compte sont dans compte.js, qui prend d'ici ce qu'il partage.
// Tout texte venu du programme, du manifeste ou du service des comptes passe
// par textContent. Ce qu'aucun module n'importe est exporté pour les tests.
import { afficherCompte, attacherCompte, fermerModaleSpam } from "./compte.js";

export const invoke = window.coquille.invoke;
const listen = window.coquille.listen;
const fenetre = window.coquille.fenetre;

export const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// Bouton principal et événements du programme

export const ETATS = {
  chargement: { libelle: "Chargement...", actif: false, style: "attente", jauge: false },
  verification: { libelle: "Recherche de mises à jour...", actif: false, style: "attente", jauge: false },
  lanceur: { libelle: "Mise à jour du launcher...", actif: false, style: null, jauge: true },
  installer: { libelle: "Installer", actif: true, style: "pret", jauge: false },
  installation: { libelle: "Installation...", actif: false, style: null, jauge: true },
  maj: { libelle: "Mise à jour...", actif: false, style: null, jauge: true },
  verif_fich: { libelle: "Vérification des fichiers...", actif: false, style: null, jauge: true },
  reprendre: { libelle: "Reprendre", actif: true, style: "pret", jauge: false },
  jouer: { libelle: "Jouer", actif: true, style: "pret", jauge: false },
  lancement: { libelle: "Lancement...", actif: false, style: "attente", jauge: false },
  en_jeu: { libelle: "En jeu", actif: false, style: "attente", jauge: false },
  indisponible: { libelle: "Réessayer", actif: true, style: null, jauge: false },
};

const ETATS_PAUSE = ["installation", "maj", "verif_fich"];
const compteInactif = () => ({ actif: false, connecte: false, hors_ligne: false, compte: null, message: null });

export let init = null;
export let verif = null;
export let etat = "chargement";
let enJeu = false;
// The account status, which compte.js changes through definirCompte.
export let compte = compteInactif();
export function definirCompte(etatCompte) {
  compte = etatCompte;
}
let derniereProgression = 0;
// An installation this page did not start: the page was loaded again (its
// web process had ended) while it ran, and learns its end from an event.
let suivie = false;

export function bouton(nouvel, detail) {
  const e = ETATS[nouvel];
  etat = nouvel;
  const b = $("bouton-principal");
  b.className = "bouton-or" + (e.style ? " " + e.style : "") + (e.jauge ? " avec-jauge" : "");
  b.disabled = !e.actif;
  $("libelle").textContent = e.libelle;
  $("jauge").hidden = !e.jauge;
  if (e.jauge) $("remplissage").style.width = "0%";
  if (detail !== undefined) $("detail").textContent = detail;
  $("lien-annuler").hidden = !ETATS_PAUSE.includes(nouvel);
  $("param-reparer").disabled = !init || !init.installe || e.jauge || nouvel === "en_jeu" || nouvel === "lancement";
}

function patchInstalle() {
  if (!init) return "";
  return init.patch_local ? "Patch " + init.patch_local : "version " + init.build_local;
}

export function erreur(e) {
  if (typeof e === "string") return e;
  if (e && typeof e.message === "string" && e.message !== "") return e.message;
  return String(e);
}

const notesDe = (r) => (r && Array.isArray(r.notes) ? r.notes : []);

function decider() {
  if (enJeu) return bouton("en_jeu", "Bonne partie !");
  if (suivie) return;
  // Sans instantané rien ne peut être décidé : « Réessayer » le redemande.
  if (!init) return bouton("indisponible", "");
  if (!init.installe) {
    if (verif && verif.en_ligne) {
      return bouton("installer", "Téléchargement : " + octets(verif.taille_totale));
    }
    return bouton("indisponible", verif && verif.erreur ? "Installation impossible : " + verif.erreur : "");
  }
  if (verif && verif.en_ligne && (verif.a_telecharger > 0 || verif.build_distant !== init.build_local)) {
    installer(init.dossier, false);
    return;
  }
  bouton(
    "jouer",
    verif && verif.en_ligne === false ? "Hors ligne : mises à jour non vérifiées" : "Prêt à jouer · " + patchInstalle(),
  );
}

// Ce que l'installation a vraiment créé : sans dossier Bureau, seule
// l'entrée du menu des applications existe.
function texteInstallee(raccourcis) {
  const faits = Array.isArray(raccourcis) ? raccourcis : [];
  if (faits.includes("bureau")) return "Installation terminée : un raccourci « Vornal » est sur ton Bureau.";
  if (faits.includes("menu")) return "Installation terminée : Vornal est dans le menu des applications.";
  return "Installation terminée.";
}

export async function installer(dossier, reparer) {
  const premiere = !(init && init.installe);
  if (reparer) bouton("verif_fich", "");
  else bouton(premiere ? "installation" : "maj", "Préparation…");
  let instantane;
  try {
    instantane = await invoke("installer", { dossier, reparer });
  } catch (e) {
    await installationEchouee(premiere, e);
    return;
  }
  installationReussie(premiere, reparer, instantane);
}

function installationReussie(premiere, reparer, instantane) {
  init = instantane;
  if (verif) verif.a_telecharger = 0;
  afficherParametres();
  afficherProfil();
  bouton("jouer", "Prêt à jouer · " + patchInstalle());
  if (premiere) toast(texteInstallee(instantane && instantane.raccourcis), true);
  else if (reparer) toast("Fichiers vérifiés : tout est en ordre.", true);
}

async function installationEchouee(premiere, e) {
  toast(erreur(e));
  // The command saves the folder before it downloads (and keeps it after a
  // failure): a fresh snapshot tells which folder is now saved, so the
  // dialog, the settings and "Reprendre" go on where the files are.
  try {
    init = await invoke("etat_initial", {});
  } catch {
    // the snapshot command does not fail; the previous one stays
  }
  afficherParametres();
  afficherProfil();
  bouton(premiere ? "installer" : "reprendre", "");
}

// The end of the installation found running at load; this page's own
// installations end with their command's answer.
async function surFinInstallation(evenement) {
  if (!suivie) return;
  suivie = false;
  const premiere = !(init && init.installe);
  const charge = (evenement && evenement.payload) || {};
  if (charge.erreur !== null && charge.erreur !== undefined) {
    await installationEchouee(premiere, charge.erreur);
    return;
  }
  let instantane = init;
  try {
    instantane = await invoke("etat_initial", {});
  } catch {
    // the snapshot command does not fail
  }
  installationReussie(premiere, false, instantane);
}

async function verifierMaj() {
  // What runs already (a game, an installation found at load) keeps the button.
  const occupe = enJeu || suivie;
  if (!occupe) bouton("verification", "");
  verif = await invoke("verifier", {});
  const notes = notesDe(verif);
  afficherAccueil(notes);
  afficherNotes(notes);
  afficherParametres();
  // Never while a game runs: the new launcher would end this one, which stops
  // the game's local server.
  if (verif.maj_lanceur && !occupe) {
    bouton("lanceur", "Nouvelle version du launcher : " + verif.maj_lanceur);
    try {
      await invoke("maj_lanceur", {});
      return; // le nouveau launcher démarre et celui-ci s'arrête
    } catch (e) {
      toast(erreur(e));
    }
  }
  decider();
}

async function jouer() {
  bouton("lancement", "Démarrage du serveur local…");
  try {
    await invoke("jouer", {});
  } catch (e) {
    toast(erreur(e));
    decider();
  }
}

function progression(p) {
  if (!p || !ETATS[etat].jauge) return;
  if (p.phase === "verification" && etat !== "verif_fich") bouton("verif_fich");
  else if (p.phase === "telechargement" && etat === "verif_fich") {
    bouton(init && init.installe ? "maj" : "installation");
  }
  const total = Number(p.total) || 0;
  const fait = Number(p.fait) || 0;
  const pourcent = total > 0 ? Math.min(100, (fait * 100) / total) : 0;
  $("remplissage").style.width = pourcent.toFixed(1) + "%";

  const maintenant = Date.now();
  if (maintenant - derniereProgression < 400 && pourcent < 100) return;
  derniereProgression = maintenant;
  if (p.phase === "verification") {
    $("detail").textContent = Math.floor(pourcent) + " % · " + p.fichiers_faits + " fichiers sur " + p.fichiers_total;
    return;
  }
  const morceaux = [octets(fait) + " sur " + octets(total)];
  const vitesse = Number(p.vitesse) || 0;
  if (vitesse > 0) {
    morceaux.push(octets(vitesse) + "/s");
    const reste = duree((total - fait) / vitesse);
    if (reste) morceaux.push(reste);
  }
  $("detail").textContent = morceaux.join(" · ");
}

async function surJeu(evenement) {
  const charge = (evenement && evenement.payload) || {};
  enJeu = charge.etat === "en_cours";
  if (enJeu) {
    bouton("en_jeu", "Bonne partie !");
    return;
  }
  try {
    init = await invoke("etat_initial", {});
  } catch (e) {
    toast(erreur(e));
  }
  afficherProfil();
  decider();
}

async function demarrer() {
  try {
    init = await invoke("etat_initial", {});
    enJeu = init.en_jeu === true;
    suivie = init.installation_en_cours === true;
    afficherProfil();
    afficherParametres();
    afficherAccueil([]);
    if (enJeu) bouton("en_jeu", "Bonne partie !");
    else if (suivie) bouton(init.installe ? "maj" : "installation", "Préparation…");
    await verifierMaj();
    await verifierCompte();
  } catch (e) {
    toast(erreur(e));
    bouton("indisponible", "");
  }
}

async function verifierCompte() {
  if (!verif || verif.comptes !== true) compte = compteInactif();
  else compte = await invoke("compte_etat", {});
  afficherCompte();
}

function reessayer() {
  if (!init) {
    demarrer();
    return;
  }
  verifierMaj().catch((e) => {
    toast(erreur(e));
    bouton("indisponible", "");
  });
}

export function appuiPrincipal() {
  if (compte.actif && !compte.connecte) {
    afficherCompte();
    return;
  }
  if (etat === "installer") ouvrirModale();
  else if (etat === "jouer") jouer();
  else if (etat === "reprendre") installer(init.dossier, false);
  else if (etat === "indisponible") reessayer();
}

// ---------------------------------------------------------------------------
// Dialogue d'installation, notes, paramètres, panneau, fenêtre

export let minuteurToast = null;

export function toast(texte, info = false) {
  const t = $("toast");
  t.textContent = texte;
  t.classList.toggle("info", info === true);
  t.hidden = false;
  clearTimeout(minuteurToast);
  minuteurToast = setTimeout(
    () => {
      t.hidden = true;
      minuteurToast = null;
    },
    info === true ? 4500 : 8000,
  );
}

const formatFr = (n, decimales) => new Intl.NumberFormat("fr-FR", { maximumFractionDigits: decimales }).format(n);

export function octets(n) {
  n = Number(n) || 0;
  if (n >= 1e9) return formatFr(n / 1e9, 2) + " Go";
  if (n >= 1e6) return formatFr(n / 1e6, 1) + " Mo";
  if (n >= 1e3) return Math.round(n / 1e3) + " Ko";
  return Math.round(n) + " o";
}

export function duree(s) {
  if (typeof s !== "number" || !Number.isFinite(s) || s <= 0) return "";
  if (s < 60) return "moins d'une minute";
  if (s < 3600) return "environ " + Math.round(s / 60) + " min";
  const minutes = Math.round(s / 60);
  return "environ " + Math.floor(minutes / 60) + " h " + String(minutes % 60).padStart(2, "0");
}

function nomPatch(note) {
  if (!note) return "";
  return note.patch ? "Patch " + note.patch : "Version " + note.build;
}

export function ouvrirModale() {
  $("modale-dossier").value = (init && (init.dossier || init.dossier_defaut)) || "";
  $("modale-taille").textContent =
    verif && verif.taille_totale > 0
      ? "Espace nécessaire : " + octets(verif.taille_totale) + ". Tes sauvegardes resteront dans ce dossier."
      : "";
  $("modale").hidden = false;
  $("modale-installer").focus();
}

async function parcourir() {
  let choix;
  try {
    choix = await invoke("choisir_dossier", {});
  } catch (e) {
    toast(erreur(e));
    return;
  }
  if (typeof choix === "string" && choix !== "") $("modale-dossier").value = choix;
}

function fermerModale() {
  $("modale").hidden = true;
  const b = $("bouton-principal");
  if (!b.disabled && visible(b)) b.focus();
}

// The open dialog, the one drawn on top when both are: the install dialog
// comes after the code-sent notice in the page.
function dialogueOuvert() {
  for (const id of ["modale", "modale-spam"]) if (!$(id).hidden) return $(id).querySelector(".modale");
  return null;
}

const FOCUSABLES = "button, input, select, textarea, a[href], [tabindex]";

const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";

function focusables(racine) {
  return [...racine.querySelectorAll(FOCUSABLES)].filter((e) => !e.disabled && e.tabIndex >= 0 && visible(e));
}

// While a dialog shows, Tab and Shift+Tab go round its own controls and
// never reach what lies behind its backdrop.
function tabulerDansDialogue(e) {
  const d = dialogueOuvert();
  if (!d) return;
  const liste = focusables(d);
  e.preventDefault();
  if (!liste.length) return;
  const i = liste.indexOf(document.activeElement);
  const pas = e.shiftKey ? -1 : 1;
  const suivant = i < 0 ? (e.shiftKey ? liste.length - 1 : 0) : (i + pas + liste.length) % liste.length;
  liste[suivant].focus();
}

function confirmerModale() {
  const dossier = $("modale-dossier").value.trim();
  if (dossier === "") return;
  $("modale").hidden = true;
  installer(dossier, false);
}

export function afficherVue(nom) {
  for (const o of document.querySelectorAll(".onglet")) o.classList.toggle("actif", o.dataset.vue === nom);
  for (const v of document.querySelectorAll(".vue")) v.hidden = v.id !== "vue-" + nom;
  document.body.classList.toggle("vue-feuille", nom !== "accueil");
  if (nom === "notes" && verif && verif.build_distant > 0) {
    invoke("notes_vues", { build: verif.build_distant }).catch(() => {});
    if (init) init.notes_vues = Math.max(init.notes_vues, verif.build_distant);
    $("pastille-notes").hidden = true;
  }
}

export function afficherAccueil(notes) {
  const note = notes[0];
  if (note) {
    const nom = nomPatch(note);
    $("heros-surtitre").textContent = nom + (note.date ? " · " + note.date : "");
    $("heros-titre").textContent = note.titre || nom;
    $("heros-texte").textContent = note.resume || (Array.isArray(note.points) && note.points[0]) || "";
  }
  $("pastille-notes").hidden = !(verif && verif.build_distant > (init ? init.notes_vues : 0) && notes.length > 0);
}

function element(balise, classe, texte) {
  const e = document.createElement(balise);
  if (classe) e.className = classe;
  if (texte !== undefined && texte !== null) e.textContent = texte;
  return e;
}

// « Nom : ancien ⇒ nouveau » sur une seule ligne ; le premier deux-points
// suivi plus loin d'une flèche sépare le nom.
const MOTIF_POINT = /^([^\n]*?)[^\S\n]*:[^\S\n]*([^\n]*?)[^\S\n]*⇒[^\S\n]*([^\n]*)$/;

export function point(texte) {
  const li = document.createElement("li");
  const m = MOTIF_POINT.exec(String(texte));
  if (!m) {
    li.textContent = texte;
    return li;
  }
  li.append(
    element("strong", null, m[1] + " : "),
    element("span", "ancien", m[2]),
    element("span", "fleche", " ⇒ "),
    element("strong", "nouveau", m[3]),
  );
  return li;
}

function afficherNotes(notes) {
  const liste = $("liste-notes");
  liste.replaceChildren();
  const note = notes[0];
  if (!note) {
    liste.append(
      element(
        "p",
        "vide-notes",
        verif && verif.en_ligne === false
          ? "Le patch note s'affichera quand le launcher pourra joindre le serveur de mises à jour."
          : "Aucun patch note pour le moment.",
      ),
    );
    return;
  }
  const nom = nomPatch(note);
  const article = element("article", "note");
  article.dataset.build = String(note.build);
  article.append(element("div", "note-entete", nom + (note.date ? " · " + note.date : "")));
  article.append(element("h3", "note-titre", note.titre || nom));
  if (note.resume) article.append(element("p", "note-resume", note.resume));
  const sections =
    Array.isArray(note.sections) && note.sections.length > 0
      ? note.sections
      : [{ titre: "", citation: "", blocs: [{ titre: "", points: note.points || [] }] }];
  for (const s of sections) {
    const section = element("section", "note-section");
    if (s.titre) section.append(element("h4", "section-titre", s.titre));
    if (s.citation) section.append(element("p", "citation", "«\u00a0" + s.citation + "\u00a0»"));
    if (s.titre || s.citation) section.append(element("hr", "separation"));
    for (const b of s.blocs || []) {
      if (b.titre) section.append(element("h5", "bloc-titre", b.titre));
      const ul = element("ul", "points");
      for (const p of b.points || []) ul.append(point(p));
      section.append(ul);
    }
    article.append(section);
  }
  liste.append(article);
}

export function afficherParametres() {
  if (!init) return;
  $("param-dossier").textContent = init.dossier || "Pas encore installé";
  const morceaux = [
    "Launcher " + init.version_lanceur,
    init.installe ? "jeu installé : " + patchInstalle() : "jeu non installé",
  ];
  const notes = notesDe(verif);
  if (verif && verif.en_ligne && notes.length > 0) morceaux.push("dernier patch publié : " + nomPatch(notes[0]));
  $("param-versions").textContent = morceaux.join(" · ");
  $("param-ouvrir").disabled = !init.dossier;
  $("param-journaux").disabled = !init.installe;
  const signe = compte.actif === true && compte.connecte === true;
  $("reglage-compte").hidden = !signe;
  if (signe && compte.compte) {
    $("param-compte").textContent = compte.compte.pseudo + " · " + compte.compte.email;
    $("param-compte-aide").textContent = compte.hors_ligne
      ? "Hors ligne : le serveur des comptes est injoignable. Tu peux jouer ; ton compte sera vérifié à la prochaine ouverture."
      : "Ton pseudo est le même dans le launcher et en jeu.";
  }
}

function pseudoAffiche() {
  if (compte.connecte && compte.compte) return compte.compte.pseudo;
  if (init && init.joueur) return init.joueur;
  return "Joueur";
}

export function afficherProfil() {
  $("nom-joueur").textContent = pseudoAffiche();
  $("statut-joueur").textContent = !compte.actif
    ? "Mode local"
    : compte.hors_ligne
      ? "Hors ligne"
      : compte.connecte
        ? "En ligne"
        : "Non connecté";
  $("amis-texte").textContent = compte.actif
    ? "La liste d'amis arrive bientôt : ce sera la même dans le launcher et en jeu."
    : "La liste d'amis et le chat arriveront avec les comptes en ligne de Vornal.";
  $("point-statut").classList.toggle("en-ligne", compte.connecte === true && !compte.hors_ligne);
  if (init) $("version-lanceur").textContent = "Launcher V" + init.version_lanceur;
}

export function replier(oui) {
  document.body.classList.toggle("amis-replies", oui);
  $("btn-deplier").hidden = !oui;
  try {
    localStorage.setItem("amis-replies", oui ? "1" : "0");
  } catch {
    // stockage indisponible : le repli vaut pour cette fois
  }
}

function restaurerRepli() {
  let valeurStockee = null;
  try {
    valeurStockee = localStorage.getItem("amis-replies");
  } catch {
    return;
  }
  if (valeurStockee === "1") replier(true);
}

function ouvrir(quoi) {
  invoke("ouvrir", { quoi }).catch((e) => toast(erreur(e)));
}

const TEXTE_RESTE_OUVERT = "Le launcher reste ouvert pendant la partie (il arrête le serveur local à la fin).";

function fermer() {
  if (enJeu) {
    fenetre.minimize().catch(() => {});
    toast(TEXTE_RESTE_OUVERT, true);
    return;
  }
  fenetre.close().catch(() => {});
}

// ---------------------------------------------------------------------------
// Chargement

function attacher() {
  $("bouton-principal").addEventListener("click", appuiPrincipal);
  $("lien-annuler").addEventListener("click", () => invoke("annuler", {}).catch(() => {}));

  $("modale-parcourir").addEventListener("click", parcourir);
  $("modale-annuler").addEventListener("click", fermerModale);
  $("modale-installer").addEventListener("click", confirmerModale);
  $("modale-dossier").addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || e.isComposing) return;
    e.preventDefault();
    confirmerModale();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Tab") {
      tabulerDansDialogue(e);
      return;
    }
    if (e.key !== "Escape") return;
    if (!$("modale").hidden) fermerModale();
    if (!$("modale-spam").hidden) fermerModaleSpam();
  });
  // A press outside an open dialog (its backdrop) takes the focus nowhere.
  document.addEventListener("focusin", (e) => {
    const d = dialogueOuvert();
    if (d && !d.contains(e.target)) focusables(d)[0]?.focus();
  });

  for (const o of document.querySelectorAll(".onglet")) o.addEventListener("click", () => afficherVue(o.dataset.vue));
  $("heros-bouton").addEventListener("click", () => afficherVue("notes"));

  $("param-ouvrir").addEventListener("click", () => ouvrir("jeu"));
  $("param-journaux").addEventListener("click", () => ouvrir("journaux"));
  $("param-journal-lanceur").addEventListener("click", () => ouvrir("lanceur"));
  $("param-reparer").addEventListener("click", () => {
    if (!(init && init.installe && ETATS[etat].actif)) return;
    // The gauge lives in the play zone, hidden under a sheet: back home to see it.
    afficherVue("accueil");
    installer(init.dossier, true);
  });

  $("btn-replier").addEventListener("click", () => replier(true));
  $("btn-deplier").addEventListener("click", () => replier(false));
  $("btn-reduire").addEventListener("click", () => fenetre.minimize().catch(() => {}));
  $("btn-fermer").addEventListener("click", fermer);

  attacherCompte();
}

// The poster paints with the page; the video starts once the poster is on
// screen: setting its player up holds the page's thread (long the first
// time, when the media framework builds its cache) and would keep the
// poster off screen that long.
function lancerVideo() {
  const video = $("fond");
  video.addEventListener("playing", () => video.classList.add("lecture"), { once: true });
  video.preload = "auto";
  if (fenetreCachee) {
    videoSuspendue = true;
    return;
  }
  video.autoplay = true;
  video.play().catch(() => {});
}

// Hidden behind other windows or on another desktop, the window would still
// repaint itself for every frame: the video waits until it can be seen.
let fenetreCachee = false;
let videoSuspendue = false;
function surVisibilite(e) {
  const video = $("fond");
  fenetreCachee = !!e && e.payload === false;
  if (fenetreCachee) {
    if (!video.paused) {
      video.pause();
      videoSuspendue = true;
    }
  } else if (videoSuspendue) {
    videoSuspendue = false;
    video.autoplay = true;
    video.play().catch(() => {});
  }
}

attacher();
restaurerRepli();
// The page shows with the poster under it (never more than 5 s late).
function montrerPage() {
  document.documentElement.classList.remove("avant-affiche");
}
const affiche = new Image();
affiche.src = $("fond").poster;
setTimeout(montrerPage, 5000);
affiche
  .decode()
  .catch(() => {})
  .then(() => {
    montrerPage();
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(lancerVideo, 0)));
  });
listen("progression", (e) => progression(e && e.payload)).catch((e) => console.error(e));
listen("jeu", surJeu).catch((e) => console.error(e));
listen("installation", surFinInstallation).catch((e) => console.error(e));
listen("visibilite", surVisibilite).catch((e) => console.error(e));
// A close asked of the window during a game: the program has minimised it.
listen("fermeture", () => toast(TEXTE_RESTE_OUVERT, true)).catch((e) => console.error(e));
demarrer();
