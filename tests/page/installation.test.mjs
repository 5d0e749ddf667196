// The main button through installations, updates, repairs and the
// launcher's self-update.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  Banc,
  demarrer as demarrerPage,
  etatInitial,
  nonInstalle,
  verification,
  etatCompte,
  progres,
} from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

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
  await v.repondre("etat_initial", nonInstalle({ dossier: "/jeux/Vornal" }));
  b = await v.attendreEtat("installer");
  assert.equal(b.detail, "");
  assert.deepEqual(await v.toast(), { visible: true, texte: "Installation interrompue.", info: false });
  await v.page.click("#bouton-principal");
  assert.equal(await v.cache("#modale"), false, "« Installer » rouvre le dialogue");
  await v.page.click("#modale-installer");
  await v.repondre("installer", etatInitial({ build_local: 41, patch_local: "1.4", raccourcis: ["bureau", "menu"] }));
  b = await v.attendreEtat("jouer");
  assert.equal(b.detail, "Prêt à jouer · Patch 1.4");
  assert.deepEqual(await v.toast(), {
    visible: true,
    texte: "Installation terminée : un raccourci « Vornal » est sur ton Bureau.",
    info: true,
  });
  assert.equal(await v.contenu("#param-dossier"), "/home/joueur/Vornal");
  await v.fermer();
});

test("le toast d'une première installation dit ce qui a été créé, le Bureau ou le menu des applications", async () => {
  for (const [raccourcis, texte] of [
    [["menu"], "Installation terminée : Vornal est dans le menu des applications."],
    [[], "Installation terminée."],
    [["bureau"], "Installation terminée : un raccourci « Vornal » est sur ton Bureau."],
  ]) {
    const v = await demarrer({}, nonInstalle(), verification());
    await v.attendreEtat("installer");
    await v.page.evaluate(() => {
      app.installer("/jeux/Vornal", false);
    });
    await v.repondre("installer", etatInitial({ raccourcis }));
    await v.attendreEtat("jouer");
    assert.deepEqual(await v.toast(), { visible: true, texte, info: true }, JSON.stringify(raccourcis));
    await v.fermer();
  }
});

test("mise à jour automatique sans clic, pause qui donne « Reprendre », reprise en mise à jour, succès sans toast", async () => {
  for (const verif of [
    verification({ build_distant: 42 }),
    verification({ a_telecharger: 10 }),
    verification({ build_distant: 40 }),
  ]) {
    const v = await demarrer({}, etatInitial(), verif);
    assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: "/home/joueur/Vornal", reparer: false });
    const b = await v.bouton();
    assert.deepEqual([b.etat, b.libelle, b.detail], ["maj", "Mise à jour...", "Préparation…"]);
    await v.fermer();
  }
  const v = await demarrer({}, etatInitial(), verification({ build_distant: 42 }));
  await v.attendreAppel("installer");
  await v.rejeter("installer", "Installation interrompue.");
  await v.repondre("etat_initial", etatInitial());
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
  await v.emettre("progression", {
    phase: "verification",
    fait: 500,
    total: 1000,
    vitesse: 0,
    fichiers_faits: 3,
    fichiers_total: 6,
  });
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
  await v.page.evaluate(() => {
    app.installer("/jeux", false);
  });
  await v.emettre("progression", {
    phase: "verification",
    fait: 0,
    total: 0,
    vitesse: 0,
    fichiers_faits: 0,
    fichiers_total: 0,
  });
  assert.equal((await v.bouton()).etat, "verif_fich");
  await v.emettre("progression", progres({ fait: 5, total: 10 }));
  assert.equal((await v.bouton()).etat, "installation", "jeu non installé : installation");
  await v.rejeter("installer", "Espace insuffisant.");
  await v.repondre("etat_initial", nonInstalle({ dossier: "/jeux" }));
  await v.attendreEtat("installer");
  await v.fermer();

  const w = await demarrer({}, etatInitial(), verification());
  await w.attendreEtat("jouer");
  await w.page.click('.onglet[data-vue="parametres"]');
  await w.page.click("#param-reparer");
  await w.rejeter("installer", "Fermez le jeu avant de mettre à jour.");
  await w.repondre("etat_initial", etatInitial());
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
  assert.deepEqual(
    [b.etat, b.libelle, b.detail, b.jauge, b.remplissage, b.pause],
    ["lanceur", "Mise à jour du launcher...", "Nouvelle version du launcher : 0.2.0", true, "0%", false],
  );
  await v.repondre("maj_lanceur", null);
  await v.repondre(
    "compte_etat",
    etatCompte({ connecte: true, compte: { id: "1", pseudo: "Nox", email: "n@x.fr", role: "" } }),
  );
  await v.page.waitForFunction(() => app.compte.connecte === true);
  assert.equal((await v.bouton()).etat, "lanceur");
  await v.fermer();

  const w = await demarrer({}, etatInitial(), verification({ maj_lanceur: "0.2.0" }));
  await w.rejeter("maj_lanceur", "Le nouveau launcher est corrompu.");
  b = await w.attendreEtat("jouer");
  assert.deepEqual(await w.toast(), { visible: true, texte: "Le nouveau launcher est corrompu.", info: false });
  await w.fermer();
});

// Once the page has shown the end of a failed installation, the snapshot it
// asks for then (if it asks) is the backend's, which saved the folder.
async function finEchec(v, instantane, etatAttendu) {
  await v.page.waitForFunction(
    (x) => app.etat === x || window.__double.appels.some((a) => a.nom === "etat_initial" && a.etat === "attente"),
    etatAttendu,
    { polling: 10 },
  );
  if ((await v.appels("etat_initial")).some((a) => a.etat === "attente")) await v.repondre("etat_initial", instantane);
  return v.attendreEtat(etatAttendu);
}

const PAUSE = "Téléchargement interrompu : il reprendra où il s'est arrêté.";

test("une première installation en pause garde le dossier choisi : le dialogue le propose, les paramètres le montrent, la reprise y va", async () => {
  const choisi = "/home/joueur/Mes Jeux/Vornal";
  // Chosen with "Parcourir…", then typed in the field.
  for (const facon of ["parcourir", "saisie"]) {
    const v = await demarrer({}, nonInstalle(), verification());
    await v.attendreEtat("installer");
    await v.page.click("#bouton-principal");
    assert.equal(await v.page.inputValue("#modale-dossier"), "/home/joueur/Vornal");
    if (facon === "parcourir") {
      await v.page.click("#modale-parcourir");
      await v.repondre("choisir_dossier", choisi);
      await v.page.waitForFunction((d) => document.getElementById("modale-dossier").value === d, choisi);
    } else {
      await v.page.fill("#modale-dossier", choisi);
    }
    await v.page.click("#modale-installer");
    assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: choisi, reparer: false });
    await v.emettre("progression", progres({ fait: 18_000_000, total: 2_345_678_901 }));
    await v.page.click("#lien-annuler");
    await v.rejeter("installer", PAUSE);
    await finEchec(v, nonInstalle({ dossier: choisi }), "installer");
    assert.equal((await v.toast()).texte, PAUSE);

    await v.page.click('.onglet[data-vue="parametres"]');
    assert.equal(await v.contenu("#param-dossier"), choisi, facon);
    assert.equal(
      await v.page.locator("#param-ouvrir").isDisabled(),
      false,
      "« Ouvrir le dossier du jeu » ouvre le dossier choisi",
    );
    await v.page.click("#param-ouvrir");
    assert.deepEqual((await v.attendreAppel("ouvrir")).args, { quoi: "jeu" });
    await v.page.click('.onglet[data-vue="accueil"]');

    await v.page.click("#bouton-principal");
    assert.equal(
      await v.page.inputValue("#modale-dossier"),
      choisi,
      "le dialogue propose le dossier où sont les fichiers partiels",
    );
    await v.page.click("#modale-installer");
    assert.deepEqual((await v.attendreAppel("installer", 2)).args, { dossier: choisi, reparer: false });
    await v.fermer();
  }
});

test("après tout autre échec d'une première installation, le dialogue propose le dossier enregistré, et seulement lui", async () => {
  const choisi = "/data/Vornal";
  // The manifest could not be fetched: the folder was saved before.
  const v = await demarrer({}, nonInstalle(), verification());
  await v.page.click("#bouton-principal");
  await v.page.fill("#modale-dossier", choisi);
  await v.page.click("#modale-installer");
  await v.rejeter("installer", "serveur de mises a jour injoignable");
  await finEchec(v, nonInstalle({ dossier: choisi }), "installer");
  assert.equal(await v.contenu("#param-dossier"), choisi);
  await v.page.click("#bouton-principal");
  assert.equal(await v.page.inputValue("#modale-dossier"), choisi);
  await v.fermer();

  // The folder was refused: nothing was saved, the default comes back.
  const w = await demarrer({}, nonInstalle(), verification());
  await w.page.click("#bouton-principal");
  await w.page.fill("#modale-dossier", "relatif/Vornal");
  await w.page.click("#modale-installer");
  await w.rejeter("installer", "Choisis un dossier complet.");
  await finEchec(w, nonInstalle(), "installer");
  assert.equal(await w.contenu("#param-dossier"), "Pas encore installé");
  await w.page.click("#bouton-principal");
  assert.equal(await w.page.inputValue("#modale-dossier"), "/home/joueur/Vornal");
  await w.fermer();
});
