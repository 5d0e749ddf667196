// The main button: how each of its states looks, each reached by driving the
// page (its moves are in deroulement.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, demarrer as demarrerPage, etatInitial, nonInstalle, verification, horsLigne, progres } from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

// The main button, its status line, gauge and pause link, and the repair
// button of the settings, as the player sees them.
const vu = (v) => v.page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const b = $("bouton-principal");
  return {
    libelle: $("libelle").textContent,
    classes: b.className,
    actif: !b.disabled,
    detail: $("detail").textContent,
    jauge: $("jauge").checkVisibility(),
    remplissage: $("remplissage").style.width,
    pause: $("lien-annuler").checkVisibility(),
    reparer: !$("param-reparer").disabled,
  };
});

const PAUSE = "Téléchargement interrompu : il reprendra où il s'est arrêté.";

async function enJouer() {
  const v = await demarrer({}, etatInitial(), verification());
  await v.attendreEtat("jouer");
  return v;
}

async function enLancement() {
  const v = await enJouer();
  await v.page.click("#bouton-principal");
  await v.attendreAppel("jouer");
  return v;
}

async function enMaj() {
  const v = await demarrer({}, etatInitial(), verification({ build_distant: 42 }));
  await v.attendreAppel("installer");
  return v;
}

async function enInstallation() {
  const v = await demarrer({}, nonInstalle(), verification());
  await v.attendreEtat("installer");
  await v.page.click("#bouton-principal");
  await v.page.click("#modale-installer");
  await v.attendreAppel("installer");
  return v;
}

// A press on the pause link, and the engine's answer to it.
async function pause(v) {
  await v.page.click("#lien-annuler");
  await v.attendreAppel("annuler");
  await v.rejeter("installer", PAUSE);
}

// Each case drives the page as the backend and the player would, into one
// state of the main button (`etat`, the page's name for it), then reads the
// page. `reparer` is left out where the markup alone decides it.
const CAS = [
  {
    etat: "chargement", comment: "page ouverte, l'instantané pas encore reçu",
    mener: async () => {
      const v = await banc.page();
      await v.attendreAppel("etat_initial");
      return v;
    },
    vu: { libelle: "Chargement...", classes: "bouton-or", actif: false, detail: "", jauge: false, pause: false },
  },
  {
    etat: "verification", comment: "instantané reçu, vérification en cours",
    mener: async () => {
      const v = await banc.page();
      await v.repondre("etat_initial", etatInitial());
      await v.attendreAppel("verifier");
      return v;
    },
    vu: { libelle: "Recherche de mises à jour...", classes: "bouton-or attente", actif: false, detail: "", jauge: false, pause: false, reparer: true },
  },
  {
    etat: "lanceur", comment: "un launcher plus récent annoncé",
    mener: async () => {
      const v = await banc.page();
      await v.repondre("etat_initial", etatInitial());
      await v.repondre("verifier", verification({ maj_lanceur: "0.2.0" }));
      await v.attendreAppel("maj_lanceur");
      return v;
    },
    vu: { libelle: "Mise à jour du launcher...", classes: "bouton-or avec-jauge", actif: false, detail: "Nouvelle version du launcher : 0.2.0", jauge: true, remplissage: "0%", pause: false, reparer: false },
  },
  {
    etat: "installer", comment: "jeu non installé, serveur joint",
    mener: () => demarrer({}, nonInstalle(), verification()),
    vu: { libelle: "Installer", classes: "bouton-or pret", actif: true, detail: "Téléchargement : 2,35 Go", jauge: false, pause: false, reparer: false },
  },
  {
    etat: "installer", comment: "première installation mise en pause",
    mener: async () => {
      const v = await enInstallation();
      await v.emettre("progression", progres({ fait: 250, total: 1000 }));
      await pause(v);
      return v;
    },
    vu: { libelle: "Installer", classes: "bouton-or pret", actif: true, detail: "", jauge: false, pause: false, reparer: false },
  },
  {
    etat: "installation", comment: "dossier confirmé dans le dialogue",
    mener: enInstallation,
    vu: { libelle: "Installation...", classes: "bouton-or avec-jauge", actif: false, detail: "Préparation…", jauge: true, remplissage: "0%", pause: true, reparer: false },
  },
  {
    etat: "maj", comment: "jeu installé, autre build publié : sans clic",
    mener: enMaj,
    vu: { libelle: "Mise à jour...", classes: "bouton-or avec-jauge", actif: false, detail: "Préparation…", jauge: true, remplissage: "0%", pause: true, reparer: false },
  },
  {
    etat: "maj", comment: "« Reprendre » après une pause à 40 % : la jauge repart de zéro",
    mener: async () => {
      const v = await enMaj();
      await v.emettre("progression", progres({ fait: 400, total: 1000 }));
      await pause(v);
      await v.attendreEtat("reprendre");
      await v.page.click("#bouton-principal");
      await v.attendreAppel("installer", 2);
      return v;
    },
    vu: { libelle: "Mise à jour...", classes: "bouton-or avec-jauge", actif: false, detail: "Préparation…", jauge: true, remplissage: "0%", pause: true, reparer: false },
  },
  {
    etat: "verif_fich", comment: "bouton de réparation des paramètres",
    mener: async () => {
      const v = await enJouer();
      await v.page.click('.onglet[data-vue="parametres"]');
      await v.page.click("#param-reparer");
      await v.attendreAppel("installer");
      return v;
    },
    vu: { libelle: "Vérification des fichiers...", classes: "bouton-or avec-jauge", actif: false, detail: "", jauge: true, remplissage: "0%", pause: true, reparer: false },
  },
  {
    etat: "verif_fich", comment: "progrès de re-hachage pendant une mise à jour : la ligne d'état reste",
    mener: async () => {
      const v = await enMaj();
      await v.emettre("progression", progres({ fait: 100, total: 1000 }));
      await v.emettre("progression", { phase: "verification", fait: 1, total: 2, vitesse: 0, fichiers_faits: 1, fichiers_total: 2 });
      return v;
    },
    vu: { libelle: "Vérification des fichiers...", classes: "bouton-or avec-jauge", actif: false, detail: "100 o sur 1 Ko", jauge: true, remplissage: "50%", pause: true, reparer: false },
  },
  {
    etat: "reprendre", comment: "mise à jour mise en pause",
    mener: async () => {
      const v = await enMaj();
      await pause(v);
      return v;
    },
    vu: { libelle: "Reprendre", classes: "bouton-or pret", actif: true, detail: "", jauge: false, pause: false, reparer: true },
  },
  {
    etat: "jouer", comment: "jeu installé et à jour",
    mener: enJouer,
    vu: { libelle: "Jouer", classes: "bouton-or pret", actif: true, detail: "Prêt à jouer · Patch 1.4", jauge: false, pause: false, reparer: true },
  },
  {
    etat: "lancement", comment: "appui sur « Jouer »",
    mener: enLancement,
    vu: { libelle: "Lancement...", classes: "bouton-or attente", actif: false, detail: "Démarrage du serveur local…", jauge: false, pause: false, reparer: false },
  },
  {
    etat: "en_jeu", comment: "le jeu annoncé lancé",
    mener: async () => {
      const v = await enLancement();
      await v.emettre("jeu", { etat: "en_cours", message: null });
      return v;
    },
    vu: { libelle: "En jeu", classes: "bouton-or attente", actif: false, detail: "Bonne partie !", jauge: false, pause: false, reparer: false },
  },
  {
    etat: "indisponible", comment: "jeu non installé, serveur injoignable",
    mener: () => demarrer({}, nonInstalle(), horsLigne("Délai dépassé.")),
    vu: { libelle: "Réessayer", classes: "bouton-or", actif: true, detail: "Installation impossible : Délai dépassé.", jauge: false, pause: false, reparer: false },
  },
  {
    etat: "indisponible", comment: "jeu installé, vérification rejetée",
    mener: async () => {
      const v = await banc.page();
      await v.repondre("etat_initial", etatInitial());
      await v.rejeter("verifier", "panne de pont");
      return v;
    },
    vu: { libelle: "Réessayer", classes: "bouton-or", actif: true, detail: "", jauge: false, pause: false, reparer: true },
  },
];

for (const c of CAS) {
  test(`bouton « ${c.etat} » : ${c.comment}`, async () => {
    const v = await c.mener();
    await v.attendreEtat(c.etat);
    const lu = await vu(v);
    const attendu = { remplissage: lu.remplissage, reparer: lu.reparer, ...c.vu };
    assert.deepEqual(lu, attendu);
    await v.fermer();
  });
}
