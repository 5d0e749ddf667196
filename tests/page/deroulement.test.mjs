// The main button's moves: the start sequence, game starts and the progress
// text.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  Banc,
  demarrer as demarrerPage,
  etatInitial,
  nonInstalle,
  verification,
  horsLigne,
  progres,
  versionLanceur,
} from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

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
    assert.equal(await v.contenu("#version-lanceur"), `Launcher V${versionLanceur}`);
    assert.deepEqual(await v.noms(), ["etat_initial", "verifier"], "comptes fermés : pas de compte_etat");
    await v.fermer();
  }
});

test("hors ligne : installé, « Jouer » non vérifié ; non installé, « Réessayer » qui ne refait que la vérification", async () => {
  let v = await demarrer({}, etatInitial(), horsLigne());
  assert.equal((await v.attendreEtat("jouer")).detail, "Hors ligne : mises à jour non vérifiées");
  await v.fermer();

  v = await demarrer({}, nonInstalle(), { ...horsLigne("Délai dépassé."), comptes: true });
  await v.repondre("compte_etat", {
    actif: true,
    connecte: true,
    hors_ligne: true,
    compte: { id: "1", pseudo: "Nox", email: "n@x.fr", role: "" },
    message: null,
  });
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
  const v = await banc.page();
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
  await v.emettre("progression", {
    phase: "verification",
    fait: 2,
    total: 3,
    vitesse: 0,
    fichiers_faits: 1,
    fichiers_total: 2,
  });
  b = await lire();
  assert.deepEqual([b.etat, b.remplissage, b.detail], ["verif_fich", "66.7%", "66 % · 1 fichiers sur 2"]);
  await v.fermer();
});
