// The main button: how each of its states looks, each reached by driving the
// page (its moves are in deroulement.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, etatInitial, nonInstalle, verification, horsLigne, progres } from "./banc.mjs";

const banc = Banc.duFichier();

// The main button, its status line, gauge and pause link, and the repair
// button of the settings, as the player sees them.
const vu = (v) =>
  v.page.evaluate(() => {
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

// A press on the pause link and the engine's answer to it, then the fresh
// snapshot the page asks for, until the page has shown that answer.
async function pause(v, instantane) {
  await v.page.click("#lien-annuler");
  await v.attendreAppel("annuler");
  await v.rejeter("installer", PAUSE);
  await v.page.waitForFunction((t) => document.getElementById("toast").textContent === t, PAUSE, { polling: 10 });
  await v.repondre("etat_initial", instantane);
}

const cliquer = (selecteur, commande) => async (v) => {
  await v.page.click(selecteur);
  if (commande) await v.attendreAppel(commande);
};

// Each walk drives one page as the backend and the player would; each of its
// steps ends in one state of the main button (`etat`, the page's name for it),
// and the page then shows `vu`. `reparer` is left out where the markup alone
// decides it, `remplissage` where the gauge is hidden.
const PARCOURS = [
  [
    "première installation, mise en pause",
    [
      {
        quoi: "page ouverte, instantané attendu",
        etat: "chargement",
        mener: (v) => v.attendreAppel("etat_initial"),
        vu: { libelle: "Chargement...", classes: "bouton-or", actif: false, detail: "", jauge: false, pause: false },
      },
      {
        quoi: "jeu non installé, vérification en cours",
        etat: "verification",
        mener: async (v) => {
          await v.repondre("etat_initial", nonInstalle());
          await v.attendreAppel("verifier");
        },
        vu: {
          libelle: "Recherche de mises à jour...",
          classes: "bouton-or attente",
          actif: false,
          detail: "",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
      {
        quoi: "serveur joint",
        etat: "installer",
        mener: (v) => v.repondre("verifier", verification()),
        vu: {
          libelle: "Installer",
          classes: "bouton-or pret",
          actif: true,
          detail: "Téléchargement : 2,35 Go",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
      {
        quoi: "dossier confirmé dans le dialogue",
        etat: "installation",
        mener: async (v) => {
          await v.page.click("#bouton-principal");
          await cliquer("#modale-installer", "installer")(v);
        },
        vu: {
          libelle: "Installation...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "Préparation…",
          jauge: true,
          remplissage: "0%",
          pause: true,
          reparer: false,
        },
      },
      {
        quoi: "mise en pause à 25 %",
        etat: "installer",
        mener: async (v) => {
          await v.emettre("progression", progres({ fait: 250, total: 1000 }));
          await pause(v, nonInstalle({ dossier: "/home/joueur/Vornal" }));
        },
        vu: {
          libelle: "Installer",
          classes: "bouton-or pret",
          actif: true,
          detail: "",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
    ],
  ],
  [
    "launcher et jeu à mettre à jour",
    [
      {
        quoi: "jeu installé, vérification en cours",
        etat: "verification",
        mener: async (v) => {
          await v.repondre("etat_initial", etatInitial());
          await v.attendreAppel("verifier");
        },
        vu: {
          libelle: "Recherche de mises à jour...",
          classes: "bouton-or attente",
          actif: false,
          detail: "",
          jauge: false,
          pause: false,
          reparer: true,
        },
      },
      {
        quoi: "un launcher plus récent annoncé",
        etat: "lanceur",
        mener: async (v) => {
          await v.repondre("verifier", verification({ build_distant: 42, maj_lanceur: "0.2.0" }));
          await v.attendreAppel("maj_lanceur");
        },
        vu: {
          libelle: "Mise à jour du launcher...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "Nouvelle version du launcher : 0.2.0",
          jauge: true,
          remplissage: "0%",
          pause: false,
          reparer: false,
        },
      },
      {
        quoi: "sa mise à jour ratée, celle du jeu part sans clic",
        etat: "maj",
        mener: async (v) => {
          await v.rejeter("maj_lanceur", "Mise à jour du launcher impossible.");
          await v.attendreAppel("installer");
        },
        vu: {
          libelle: "Mise à jour...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "Préparation…",
          jauge: true,
          remplissage: "0%",
          pause: true,
          reparer: false,
        },
      },
      {
        quoi: "mise en pause à 40 %",
        etat: "reprendre",
        mener: async (v) => {
          await v.emettre("progression", progres({ fait: 400, total: 1000 }));
          await pause(v, etatInitial());
        },
        vu: {
          libelle: "Reprendre",
          classes: "bouton-or pret",
          actif: true,
          detail: "",
          jauge: false,
          pause: false,
          reparer: true,
        },
      },
      {
        quoi: "« Reprendre » : la jauge repart de zéro",
        etat: "maj",
        mener: (v) => cliquer("#bouton-principal")(v).then(() => v.attendreAppel("installer", 2)),
        vu: {
          libelle: "Mise à jour...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "Préparation…",
          jauge: true,
          remplissage: "0%",
          pause: true,
          reparer: false,
        },
      },
      {
        quoi: "un progrès de re-hachage dans les 400 ms garde la ligne d'état",
        etat: "verif_fich",
        mener: async (v) => {
          await v.page.clock.runFor(400); // the previous text is older than the throttle
          await v.emettre("progression", progres({ fait: 100, total: 1000 }));
          await v.emettre("progression", {
            phase: "verification",
            fait: 1,
            total: 2,
            vitesse: 0,
            fichiers_faits: 1,
            fichiers_total: 2,
          });
        },
        vu: {
          libelle: "Vérification des fichiers...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "100 o sur 1 Ko",
          jauge: true,
          remplissage: "50%",
          pause: true,
          reparer: false,
        },
      },
    ],
  ],
  [
    "réparation puis partie",
    [
      {
        quoi: "jeu installé et à jour",
        etat: "jouer",
        mener: async (v) => {
          await v.repondre("etat_initial", etatInitial());
          await v.repondre("verifier", verification());
        },
        vu: {
          libelle: "Jouer",
          classes: "bouton-or pret",
          actif: true,
          detail: "Prêt à jouer · Patch 1.4",
          jauge: false,
          pause: false,
          reparer: true,
        },
      },
      {
        quoi: "bouton de réparation des paramètres",
        etat: "verif_fich",
        mener: async (v) => {
          await v.page.click('.onglet[data-vue="parametres"]');
          await cliquer("#param-reparer", "installer")(v);
        },
        vu: {
          libelle: "Vérification des fichiers...",
          classes: "bouton-or avec-jauge",
          actif: false,
          detail: "",
          jauge: true,
          remplissage: "0%",
          pause: true,
          reparer: false,
        },
      },
      {
        quoi: "réparation réussie",
        etat: "jouer",
        mener: (v) => v.repondre("installer", etatInitial()),
        vu: {
          libelle: "Jouer",
          classes: "bouton-or pret",
          actif: true,
          detail: "Prêt à jouer · Patch 1.4",
          jauge: false,
          pause: false,
          reparer: true,
        },
      },
      {
        quoi: "appui sur « Jouer »",
        etat: "lancement",
        mener: cliquer("#bouton-principal", "jouer"),
        vu: {
          libelle: "Lancement...",
          classes: "bouton-or attente",
          actif: false,
          detail: "Démarrage du serveur local…",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
      {
        quoi: "le jeu annoncé lancé",
        etat: "en_jeu",
        mener: (v) => v.emettre("jeu", { etat: "en_cours", message: null }),
        vu: {
          libelle: "En jeu",
          classes: "bouton-or attente",
          actif: false,
          detail: "Bonne partie !",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
    ],
  ],
  [
    "jeu non installé, serveur injoignable",
    [
      {
        quoi: "vérification hors ligne",
        etat: "indisponible",
        mener: async (v) => {
          await v.repondre("etat_initial", nonInstalle());
          await v.repondre("verifier", horsLigne("Délai dépassé."));
        },
        vu: {
          libelle: "Réessayer",
          classes: "bouton-or",
          actif: true,
          detail: "Installation impossible : Délai dépassé.",
          jauge: false,
          pause: false,
          reparer: false,
        },
      },
    ],
  ],
  [
    "jeu installé, vérification rejetée",
    [
      {
        quoi: "démarrage en échec après l'instantané",
        etat: "indisponible",
        mener: async (v) => {
          await v.repondre("etat_initial", etatInitial());
          await v.rejeter("verifier", "panne de pont");
        },
        vu: {
          libelle: "Réessayer",
          classes: "bouton-or",
          actif: true,
          detail: "",
          jauge: false,
          pause: false,
          reparer: true,
        },
      },
    ],
  ],
];

for (const [nom, etapes] of PARCOURS) {
  test(`bouton principal, ${nom} : ${etapes.map((e) => e.etat).join(" → ")}`, async () => {
    const v = await banc.page();
    for (const { quoi, etat, mener, vu: attendu } of etapes) {
      await mener(v);
      await v.attendreEtat(etat);
      const lu = await vu(v);
      assert.deepEqual(lu, { remplissage: lu.remplissage, reparer: lu.reparer, ...attendu }, `${etat} : ${quoi}`);
    }
    await v.fermer();
  });
}
