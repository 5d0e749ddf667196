// The main button: its state table, the start sequence, installations,
// updates, repairs, the self-update, game starts and the progress text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Banc, demarrer as demarrerPage, etatInitial, nonInstalle, verification, horsLigne, etatCompte } from "./banc.mjs";

let banc;
before(async () => { banc = await Banc.ouvrir(); });
after(async () => { await banc.fermer(); });

const demarrer = (...args) => demarrerPage(banc, ...args);

const progres = (champs) => ({ phase: "telechargement", fait: 0, total: 0, vitesse: 0, fichiers_faits: 0, fichiers_total: 0, ...champs });

test("chaque état du tableau donne son libellé, son activation, son style et sa jauge", async () => {
  const v = await banc.page();
  await v.repondre("etat_initial", etatInitial());
  const attendus = {
    chargement: ["Chargement...", false, "bouton-or attente", false],
    verification: ["Recherche de mises à jour...", false, "bouton-or attente", false],
    lanceur: ["Mise à jour du launcher...", false, "bouton-or avec-jauge", true],
    installer: ["Installer", true, "bouton-or pret", false],
    installation: ["Installation...", false, "bouton-or avec-jauge", true],
    maj: ["Mise à jour...", false, "bouton-or avec-jauge", true],
    verif_fich: ["Vérification des fichiers...", false, "bouton-or avec-jauge", true],
    reprendre: ["Reprendre", true, "bouton-or pret", false],
    jouer: ["Jouer", true, "bouton-or pret", false],
    lancement: ["Lancement...", false, "bouton-or attente", false],
    en_jeu: ["En jeu", false, "bouton-or attente", false],
    indisponible: ["Réessayer", true, "bouton-or", false],
  };
  assert.deepEqual(Object.keys(await v.page.evaluate(() => ETATS)), Object.keys(attendus));
  for (const [nom, [libelle, actif, classes, jauge]] of Object.entries(attendus)) {
    await v.page.evaluate((n) => {
      document.getElementById("remplissage").style.width = "40%";
      bouton(n);
    }, nom);
    const b = await v.bouton();
    assert.deepEqual([b.libelle, b.actif, b.classes, b.jauge], [libelle, actif, classes, jauge], nom);
    if (jauge) assert.equal(b.remplissage, "0%", nom);
    assert.equal(b.pause, ["installation", "maj", "verif_fich"].includes(nom), nom);
    const reparer = await v.page.locator("#param-reparer").isDisabled();
    assert.equal(reparer, jauge || nom === "en_jeu" || nom === "lancement", nom);
  }
  await v.page.evaluate(() => bouton("jouer", "texte"));
  await v.page.evaluate(() => bouton("reprendre"));
  assert.equal((await v.bouton()).detail, "texte", "sans détail la ligne garde son texte");
  await v.fermer();
});

test("avant le script, la page montre son état de chargement ; un premier échec offre « Réessayer »", async () => {
  const v = await banc.page();
  const b = await v.bouton();
  assert.deepEqual([b.libelle, b.actif, b.classes], ["Chargement...", false, "bouton-or"]);
  assert.equal(await v.texte("#nom-joueur"), "JOUEUR"); // en capitales par le style
  assert.equal(await v.contenu("#statut-joueur"), "Mode local");
  assert.equal(await v.contenu("#param-dossier"), "—");
  assert.equal(await v.contenu("#heros-titre"), "Vornal");
  await v.rejeter("etat_initial", "panne de pont");
  const apres = await v.attendreEtat("indisponible");
  assert.deepEqual([apres.libelle, apres.actif, apres.detail], ["Réessayer", true, ""]);
  assert.deepEqual(await v.toast(), { visible: true, texte: "panne de pont", info: false });
  assert.equal(await v.page.locator("#param-reparer").isDisabled(), true);
  // Sans instantané, « Réessayer » reprend tout le démarrage.
  await v.page.click("#bouton-principal");
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification());
  assert.equal((await v.attendreEtat("jouer")).detail, "Prêt à jouer · Patch 1.4");
  assert.deepEqual(v.erreurs, []);
  await v.fermer();
});

test("démarrage en ligne, jeu à jour : « Jouer » avec le patch installé, ou la version sans patch", async () => {
  for (const [init, detail] of [
    [etatInitial(), "Prêt à jouer · Patch 1.4"],
    [etatInitial({ patch_local: "" }), "Prêt à jouer · version 41"],
  ]) {
    const v = await demarrer({}, init, verification());
    const b = await v.attendreEtat("jouer");
    assert.equal(b.detail, detail);
    assert.equal(await v.contenu("#version-lanceur"), "Launcher V0.1.5");
    assert.deepEqual(await v.noms(), ["etat_initial", "verifier"], "comptes fermés : pas de compte_etat");
    await v.fermer();
  }
});

test("hors ligne : installé, « Jouer » non vérifié ; non installé, « Réessayer » qui ne refait que la vérification", async () => {
  let v = await demarrer({}, etatInitial(), horsLigne());
  assert.equal((await v.attendreEtat("jouer")).detail, "Hors ligne : mises à jour non vérifiées");
  await v.fermer();

  v = await demarrer({}, nonInstalle(), { ...horsLigne("Délai dépassé."), comptes: true });
  await v.repondre("compte_etat", { actif: true, connecte: true, hors_ligne: true, compte: { id: "1", pseudo: "Nox", email: "n@x.fr", role: "" }, message: null });
  const b = await v.attendreEtat("indisponible");
  assert.equal(b.detail, "Installation impossible : Délai dépassé.");
  await v.page.click("#bouton-principal");
  await v.repondre("verifier", verification());
  assert.equal((await v.attendreEtat("installer")).detail, "Téléchargement : 2,35 Go");
  assert.equal((await v.appels("compte_etat")).length, 1);
  assert.equal((await v.appels("verifier")).length, 2);
  await v.fermer();

  v = await demarrer({}, nonInstalle(), horsLigne(null));
  assert.equal((await v.attendreEtat("indisponible")).detail, "");
  await v.fermer();
});

test("première installation : dialogue, jauge, pause qui ramène « Installer », puis succès avec son toast", async () => {
  const v = await demarrer({}, nonInstalle(), verification());
  await v.attendreEtat("installer");
  await v.page.click("#bouton-principal");
  assert.equal(await v.cache("#modale"), false);
  await v.page.fill("#modale-dossier", "  /jeux/Vornal  ");
  await v.page.click("#modale-installer");
  assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: "/jeux/Vornal", reparer: false });
  let b = await v.bouton();
  assert.deepEqual([b.etat, b.detail, b.jauge, b.pause], ["installation", "Préparation…", true, true]);
  await v.emettre("progression", progres({ fait: 250, total: 1000, fichiers_total: 3 }));
  assert.equal((await v.bouton()).remplissage, "25%");

  await v.page.click("#lien-annuler");
  await v.attendreAppel("annuler");
  await v.rejeter("installer", "Installation interrompue.");
  b = await v.attendreEtat("installer");
  assert.equal(b.detail, "");
  assert.deepEqual(await v.toast(), { visible: true, texte: "Installation interrompue.", info: false });
  await v.page.click("#bouton-principal");
  assert.equal(await v.cache("#modale"), false, "« Installer » rouvre le dialogue");
  await v.page.click("#modale-installer");
  await v.repondre("installer", etatInitial({ build_local: 41, patch_local: "1.4" }));
  b = await v.attendreEtat("jouer");
  assert.equal(b.detail, "Prêt à jouer · Patch 1.4");
  assert.deepEqual(await v.toast(), {
    visible: true, texte: "Installation terminée : un raccourci « Vornal » est sur ton Bureau.", info: true,
  });
  assert.equal(await v.contenu("#param-dossier"), "/home/joueur/Vornal");
  await v.fermer();
});

test("mise à jour automatique sans clic, pause qui donne « Reprendre », reprise en mise à jour, succès sans toast", async () => {
  for (const verif of [verification({ build_distant: 42 }), verification({ a_telecharger: 10 }), verification({ build_distant: 40 })]) {
    const v = await demarrer({}, etatInitial(), verif);
    assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: "/home/joueur/Vornal", reparer: false });
    const b = await v.bouton();
    assert.deepEqual([b.etat, b.libelle, b.detail], ["maj", "Mise à jour...", "Préparation…"]);
    await v.fermer();
  }
  const v = await demarrer({}, etatInitial(), verification({ build_distant: 42 }));
  await v.attendreAppel("installer");
  await v.rejeter("installer", "Installation interrompue.");
  await v.attendreEtat("reprendre");
  await v.page.click("#bouton-principal");
  assert.deepEqual((await v.attendreAppel("installer", 2)).args, { dossier: "/home/joueur/Vornal", reparer: false });
  assert.equal((await v.bouton()).etat, "maj");
  await v.repondre("installer", etatInitial({ build_local: 42, patch_local: "1.5" }));
  assert.equal((await v.attendreEtat("jouer")).detail, "Prêt à jouer · Patch 1.5");
  assert.equal((await v.toast()).texte, "Installation interrompue.", "une mise à jour réussie n'affiche rien");
  // Le jeu à jour ne relance rien à la fin d'une partie.
  await v.emettre("jeu", { etat: "arrete", message: null });
  await v.repondre("etat_initial", etatInitial({ build_local: 42, patch_local: "1.5" }));
  await v.attendreEtat("jouer");
  assert.equal((await v.appels("installer")).length, 2);
  await v.fermer();
});

test("réparation qui retélécharge : vérification, puis « Mise à jour... » pendant les téléchargements, toast final", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.attendreEtat("jouer");
  await v.page.click('.onglet[data-vue="parametres"]');
  await v.page.click("#param-reparer");
  assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: "/home/joueur/Vornal", reparer: true });
  let b = await v.bouton();
  assert.deepEqual([b.etat, b.detail, b.pause], ["verif_fich", "", true]);
  await v.emettre("progression", { phase: "verification", fait: 500, total: 1000, vitesse: 0, fichiers_faits: 3, fichiers_total: 6 });
  assert.equal((await v.bouton()).detail, "50 % · 3 fichiers sur 6");
  await v.emettre("progression", progres({ fait: 1000, total: 1000, fichiers_faits: 1, fichiers_total: 1 }));
  b = await v.bouton();
  assert.deepEqual([b.etat, b.libelle, b.remplissage, b.detail], ["maj", "Mise à jour...", "100%", "1 Ko sur 1 Ko"]);
  await v.repondre("installer", etatInitial());
  await v.attendreEtat("jouer");
  assert.deepEqual(await v.toast(), { visible: true, texte: "Fichiers vérifiés : tout est en ordre.", info: true });
  await v.fermer();
});

test("un progrès de phase « verification » fait passer une installation en vérification ; une réparation ratée donne « Reprendre »", async () => {
  const v = await demarrer({}, nonInstalle(), verification());
  await v.attendreEtat("installer");
  await v.page.evaluate(() => { installer("/jeux", false); });
  await v.emettre("progression", { phase: "verification", fait: 0, total: 0, vitesse: 0, fichiers_faits: 0, fichiers_total: 0 });
  assert.equal((await v.bouton()).etat, "verif_fich");
  await v.emettre("progression", progres({ fait: 5, total: 10 }));
  assert.equal((await v.bouton()).etat, "installation", "jeu non installé : installation");
  await v.rejeter("installer", "Espace insuffisant.");
  await v.attendreEtat("installer");
  await v.fermer();

  const w = await demarrer({}, etatInitial(), verification());
  await w.attendreEtat("jouer");
  await w.page.click('.onglet[data-vue="parametres"]');
  await w.page.click("#param-reparer");
  await w.rejeter("installer", "Fermez le jeu avant de mettre à jour.");
  await w.attendreEtat("reprendre");
  await w.page.click('.onglet[data-vue="parametres"]');
  await w.page.click("#param-reparer");
  assert.deepEqual((await w.attendreAppel("installer", 2)).args.reparer, true);
  await w.fermer();
});

test("nouveau launcher : jauge vide sans pause, la vérification des comptes continue ; un échec revient à la décision", async () => {
  const v = await demarrer({}, etatInitial(), verification({ maj_lanceur: "0.2.0", comptes: true }));
  await v.attendreAppel("maj_lanceur");
  let b = await v.bouton();
  assert.deepEqual([b.etat, b.libelle, b.detail, b.jauge, b.remplissage, b.pause],
    ["lanceur", "Mise à jour du launcher...", "Nouvelle version du launcher : 0.2.0", true, "0%", false]);
  await v.repondre("maj_lanceur", null);
  await v.repondre("compte_etat", etatCompte({ connecte: true, compte: { id: "1", pseudo: "Nox", email: "n@x.fr", role: "" } }));
  await v.page.waitForFunction(() => compte.connecte === true);
  assert.equal((await v.bouton()).etat, "lanceur");
  await v.fermer();

  const w = await demarrer({}, etatInitial(), verification({ maj_lanceur: "0.2.0" }));
  await w.rejeter("maj_lanceur", "Le nouveau launcher est corrompu.");
  b = await w.attendreEtat("jouer");
  assert.deepEqual(await w.toast(), { visible: true, texte: "Le nouveau launcher est corrompu.", info: false });
  await w.fermer();
});

test("partie : lancement, « En jeu » par l'événement, fin de partie avec un nouvel instantané ; un lancement raté revient au repos", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.attendreEtat("jouer");
  await v.page.click("#bouton-principal");
  await v.attendreAppel("jouer");
  let b = await v.bouton();
  assert.deepEqual([b.etat, b.detail, b.actif], ["lancement", "Démarrage du serveur local…", false]);
  assert.equal(await v.page.locator("#param-reparer").isDisabled(), true);
  await v.emettre("jeu", { etat: "en_cours", message: null });
  b = await v.bouton();
  assert.deepEqual([b.etat, b.libelle, b.detail], ["en_jeu", "En jeu", "Bonne partie !"]);
  await v.repondre("jouer", null);
  assert.equal((await v.bouton()).etat, "en_jeu");
  // Un progrès sans jauge ne change rien.
  await v.emettre("progression", progres({ fait: 1, total: 2 }));
  assert.equal((await v.bouton()).detail, "Bonne partie !");
  await v.emettre("jeu", { etat: "arrete", message: null });
  await v.repondre("etat_initial", etatInitial({ joueur: "Rex" }));
  b = await v.attendreEtat("jouer");
  assert.equal(b.detail, "Prêt à jouer · Patch 1.4");
  assert.equal(await v.contenu("#nom-joueur"), "Rex");

  await v.page.click("#bouton-principal");
  await v.rejeter("jouer", "Le jeu est déjà lancé.");
  await v.attendreEtat("jouer");
  assert.deepEqual(await v.toast(), { visible: true, texte: "Le jeu est déjà lancé.", info: false });
  await v.fermer();
});

test("un instantané « en jeu » au démarrage donne « En jeu » quel que soit l'état de l'installation", async () => {
  const v = await demarrer({}, nonInstalle({ en_jeu: true }), verification());
  const b = await v.attendreEtat("en_jeu");
  assert.equal(b.detail, "Bonne partie !");
  await v.fermer();
});

test("texte de progression : au plus un par 400 ms, sauf à 100 % ; total nul, vitesse nulle ou absente, durée restante", async () => {
  const v = await banc.page({ horloge: true });
  await v.page.clock.pauseAt(new Date("2026-03-01T10:00:10Z"));
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification({ build_distant: 42 }));
  await v.attendreEtat("maj");
  const lire = () => v.bouton();

  await v.emettre("progression", progres({ fait: 0, total: 0 }));
  let b = await lire();
  assert.deepEqual([b.remplissage, b.detail], ["0%", "0 o sur 0 o"]);

  await v.page.clock.runFor(100);
  await v.emettre("progression", progres({ fait: 100_000_000, total: 400_000_000, vitesse: 2_500_000 }));
  b = await lire();
  assert.deepEqual([b.remplissage, b.detail], ["25%", "0 o sur 0 o"], "la jauge suit, le texte attend");

  await v.page.clock.runFor(300);
  await v.emettre("progression", progres({ fait: 100_000_000, total: 400_000_000, vitesse: 2_500_000 }));
  assert.equal((await lire()).detail, "100 Mo sur 400 Mo · 2,5 Mo/s · environ 2 min");

  await v.page.clock.runFor(50);
  await v.emettre("progression", progres({ fait: 400_000_000, total: 400_000_000, vitesse: 2_500_000 }));
  assert.equal((await lire()).detail, "400 Mo sur 400 Mo · 2,5 Mo/s", "100 % s'écrit tout de suite ; rien ne reste");

  for (const vitesse of [0, null, undefined]) {
    await v.page.clock.runFor(400);
    await v.emettre("progression", progres({ fait: 1500, total: 3000, vitesse }));
    assert.equal((await lire()).detail, "2 Ko sur 3 Ko");
  }
  await v.page.clock.runFor(400);
  await v.emettre("progression", progres({ fait: 1_000_000_000, total: 5_000_000_000, vitesse: 409_600 }));
  assert.equal((await lire()).detail, "1 Go sur 5 Go · 410 Ko/s · environ 2 h 43");
  await v.page.clock.runFor(400);
  await v.emettre("progression", progres({ fait: 0, total: 1000, vitesse: 512.4 }));
  assert.equal((await lire()).detail, "0 o sur 1 Ko · 512 o/s · moins d'une minute");
  await v.page.clock.runFor(400);
  await v.emettre("progression", { phase: "verification", fait: 2, total: 3, vitesse: 0, fichiers_faits: 1, fichiers_total: 2 });
  b = await lire();
  assert.deepEqual([b.etat, b.remplissage, b.detail], ["verif_fich", "66.7%", "66 % · 1 fichiers sur 2"]);
  await v.fermer();
});
