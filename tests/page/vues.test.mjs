// Install dialog, settings, friends panel, title bar, toasts and layout.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import {
  Banc,
  demarrer as demarrerPage,
  racineUi,
  etatInitial,
  nonInstalle,
  verification,
  note,
  versionLanceur,
} from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

test("le balisage n'a ni script ni gestionnaire en ligne, et trois régions de déplacement", async () => {
  const html = await readFile(path.join(racineUi, "index.html"), "utf8");
  assert.deepEqual(
    [...html.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]),
    ['<script type="module" src="app.js">'],
  );
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i);
  const v = await banc.page();
  assert.deepEqual(
    await v.page.evaluate(() =>
      [...document.querySelectorAll("[data-coquille-deplacement]")].map(
        (e) => e.id + "=" + e.getAttribute("data-coquille-deplacement"),
      ),
    ),
    ["barre-titre=", "onglets=", "logo="],
  );
  assert.equal(await v.page.evaluate(() => document.documentElement.lang), "fr");
  assert.equal(await v.page.title(), "Vornal");
  // Le logo laisse passer le pointeur vers sa boîte marquée.
  assert.equal(
    await v.page.evaluate(() => getComputedStyle(document.querySelector("#logo img")).pointerEvents),
    "none",
  );
  await v.fermer();
});

test("dialogue d'installation : dossier proposé, taille, Parcourir, annulation du sélecteur, espaces seuls, Échap", async () => {
  const v = await demarrer({}, nonInstalle({ dossier_defaut: "/home/joueur/Vornal" }), verification());
  await v.page.click("#bouton-principal");
  assert.equal(await v.page.inputValue("#modale-dossier"), "/home/joueur/Vornal");
  assert.equal(
    await v.contenu("#modale-taille"),
    "Espace nécessaire : 2,35 Go. Tes sauvegardes resteront dans ce dossier.",
  );
  assert.equal(await v.page.evaluate(() => document.activeElement.id), "modale-installer");

  await v.page.click("#modale-parcourir");
  await v.repondre("choisir_dossier", "/media/jeux/Vornal");
  await v.page.waitForFunction(() => document.getElementById("modale-dossier").value === "/media/jeux/Vornal");
  await v.page.click("#modale-parcourir");
  await v.repondre("choisir_dossier", null);
  await v.page.waitForFunction(() =>
    window.__double.appels.filter((a) => a.nom === "choisir_dossier").every((a) => a.etat !== "attente"),
  );
  assert.equal(await v.page.inputValue("#modale-dossier"), "/media/jeux/Vornal", "un sélecteur annulé garde le champ");

  await v.page.fill("#modale-dossier", "   ");
  await v.page.click("#modale-installer");
  assert.equal(await v.cache("#modale"), false, "des espaces seuls ne font rien");
  assert.deepEqual(await v.appels("installer"), []);

  await v.page.click(".modale-fond#modale", { position: { x: 5, y: 5 } });
  assert.equal(await v.cache("#modale"), false, "un clic sur le fond ne ferme pas");
  await v.page.keyboard.press("Escape");
  assert.equal(await v.cache("#modale"), true);
  await v.page.click("#bouton-principal");
  await v.page.click("#modale-annuler");
  assert.equal(await v.cache("#modale"), true);
  assert.deepEqual(await v.appels("installer"), []);
  await v.fermer();

  // Dossier enregistré mais jeu absent ; taille inconnue.
  const w = await demarrer({}, nonInstalle({ dossier: "/srv/Vornal" }), verification({ taille_totale: 0 }));
  await w.page.click("#bouton-principal");
  assert.equal(await w.page.inputValue("#modale-dossier"), "/srv/Vornal");
  assert.equal(await w.contenu("#modale-taille"), "");
  await w.fermer();
});

test("paramètres : valeurs, boutons d'ouverture, erreur en toast, boutons désactivés selon l'installation", async () => {
  const v = await demarrer({}, etatInitial(), verification({ notes: [note({ patch: "" })] }));
  await v.page.click('.onglet[data-vue="parametres"]');
  assert.equal(await v.contenu("#param-dossier"), "/home/joueur/Vornal");
  assert.equal(
    await v.contenu("#param-versions"),
    `Launcher ${versionLanceur} · jeu installé : Patch 1.4 · dernier patch publié : Version 42`,
  );
  assert.equal(await v.cache("#reglage-compte"), true);
  for (const [id, quoi] of [
    ["#param-ouvrir", "jeu"],
    ["#param-journaux", "journaux"],
    ["#param-journal-lanceur", "lanceur"],
  ]) {
    await v.page.click(id);
    await v.repondre("ouvrir", null);
    assert.deepEqual((await v.appels("ouvrir")).at(-1).args, { quoi });
  }
  await v.page.click("#param-journaux");
  await v.rejeter("ouvrir", "Le dossier /home/joueur/Vornal/serveur/logs n'existe pas encore.");
  await v.page.waitForFunction(() => !document.getElementById("toast").hidden);
  assert.deepEqual(await v.toast(), {
    visible: true,
    texte: "Le dossier /home/joueur/Vornal/serveur/logs n'existe pas encore.",
    info: false,
  });
  await v.fermer();

  const w = await demarrer({}, nonInstalle(), verification());
  await w.page.click('.onglet[data-vue="parametres"]');
  assert.equal(await w.contenu("#param-dossier"), "Pas encore installé");
  assert.equal(await w.contenu("#param-versions"), `Launcher ${versionLanceur} · jeu non installé`);
  const desactives = await w.page.evaluate(() =>
    ["param-ouvrir", "param-journaux", "param-reparer", "param-journal-lanceur"].map(
      (id) => document.getElementById(id).disabled,
    ),
  );
  assert.deepEqual(desactives, [true, true, true, false]);
  await w.page.click("#param-journal-lanceur");
  await w.rejeter("ouvrir", "Le jeu n'est pas encore installé.");
  await w.page.waitForFunction(
    () => document.getElementById("toast").textContent === "Le jeu n'est pas encore installé.",
  );
  // Le bouton désactivé ne lance rien, même appelé par le script.
  await w.page.evaluate(() => document.getElementById("param-reparer").click());
  assert.deepEqual(await w.appels("installer"), []);
  await w.fermer();
});

test("repli du panneau des amis : gardé dans le stockage local, repris au chargement, stockage indisponible ignoré", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.page.click("#btn-replier");
  const etatPanneau = () =>
    v.page.evaluate(() => [
      document.body.classList.contains("amis-replies"),
      !document.getElementById("btn-deplier").hidden,
      localStorage.getItem("amis-replies"),
    ]);
  assert.deepEqual(await etatPanneau(), [true, true, "1"]);
  await v.page.reload();
  await v.repondre("etat_initial", etatInitial());
  assert.deepEqual(await etatPanneau(), [true, true, "1"]);
  await v.page.click("#btn-deplier");
  assert.deepEqual(await etatPanneau(), [false, false, "0"]);
  await v.page.reload();
  assert.deepEqual(await etatPanneau(), [false, false, "0"]);
  await v.fermer();

  for (const [stockage, attendu] of [
    [{ "amis-replies": "oui" }, false],
    [{ "amis-replies": "1" }, true],
  ]) {
    const w = await banc.page({ stockage });
    assert.equal(await w.page.evaluate(() => document.body.classList.contains("amis-replies")), attendu);
    await w.fermer();
  }
  const x = await banc.page({ stockage: "indisponible" });
  await x.page.click("#btn-replier");
  assert.equal(await x.page.evaluate(() => document.body.classList.contains("amis-replies")), true);
  await x.fermer(); // fails if the refused storage raised an error
});

test("barre de titre : réduire ; fermer ferme, sauf pendant une partie où la fenêtre se réduit avec un toast", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.page.click("#btn-reduire");
  await v.page.click("#btn-fermer");
  assert.deepEqual(await v.fenetre(), ["minimize", "close"]);
  await v.emettre("jeu", { etat: "en_cours", message: null });
  await v.page.click("#btn-fermer");
  assert.deepEqual(await v.fenetre(), ["minimize", "close", "minimize"]);
  assert.deepEqual(await v.toast(), {
    visible: true,
    info: true,
    texte: "Le launcher reste ouvert pendant la partie (il arrête le serveur local à la fin).",
  });
  await v.emettre("jeu", { etat: "arrete", message: null });
  await v.repondre("etat_initial", etatInitial());
  await v.attendreEtat("jouer");
  await v.page.click("#btn-fermer");
  assert.deepEqual((await v.fenetre()).at(-1), "close");
  await v.fermer();
});

test("une fermeture refusée par le programme pendant la partie montre le même toast, sans autre geste", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.emettre("jeu", { etat: "en_cours", message: null });
  await v.emettre("fermeture", null);
  assert.deepEqual(await v.toast(), {
    visible: true,
    info: true,
    texte: "Le launcher reste ouvert pendant la partie (il arrête le serveur local à la fin).",
  });
  assert.deepEqual(await v.fenetre(), []);
  await v.fermer();
});

test("toasts : 4,5 s pour une information, 8 s pour une erreur ; le suivant remplace et relance son délai", async () => {
  const v = await banc.page();
  await v.page.evaluate(() => app.toast("Erreur un"));
  await v.page.clock.runFor(3000);
  await v.page.evaluate(() => app.toast("Info deux", true));
  assert.deepEqual(await v.toast(), { visible: true, texte: "Info deux", info: true });
  await v.page.clock.runFor(4400);
  assert.equal((await v.toast()).visible, true, "le premier délai ne cache pas le second");
  await v.page.clock.runFor(200);
  assert.equal((await v.toast()).visible, false);
  await v.page.evaluate(() => app.toast("Erreur trois"));
  await v.page.clock.runFor(7900);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Erreur trois", info: false });
  await v.page.clock.runFor(200);
  assert.equal((await v.toast()).visible, false);
  await v.fermer();
});

const mesures = (v) =>
  v.page.evaluate(() => ({
    logo: document.getElementById("logo").getBoundingClientRect().width,
    titre: getComputedStyle(document.getElementById("heros-titre")).fontSize,
    lignes: getComputedStyle(document.getElementById("heros-texte")).webkitLineClamp,
    logoCompte: document.getElementById("logo-compte").getBoundingClientRect().width,
    carte: getComputedStyle(document.getElementById("carte-compte")).paddingTop,
  }));

test("disposition compacte à 740 px de haut, pas à 741", async () => {
  const v = await banc.page({ largeur: 1100, hauteur: 740 });
  await v.page.evaluate(() => {
    document.getElementById("ecran-compte").hidden = false;
  });
  assert.deepEqual(await mesures(v), { logo: 140, titre: "32px", lignes: "2", logoCompte: 104, carte: "38px" });
  await v.page.setViewportSize({ width: 1100, height: 741 });
  assert.deepEqual(await mesures(v), { logo: 190, titre: "40px", lignes: "3", logoCompte: 132, carte: "46px" });
  await v.fermer();
});

test("mouvement réduit : repli et jauge sans transition", async () => {
  for (const [mouvement, attendu] of [
    ["reduce", "0s"],
    ["no-preference", "0.25s"],
  ]) {
    const v = await banc.page({ mouvement });
    const durees = await v.page.evaluate(() => [
      getComputedStyle(document.getElementById("amis")).transitionDuration,
      getComputedStyle(document.getElementById("remplissage")).transitionDuration,
    ]);
    assert.deepEqual(durees, attendu === "0s" ? ["0s", "0s"] : ["0.25s, 0.25s", "0.25s"]);
    await v.fermer();
  }
});

test("un bouton principal désactivé ne bouge pas au survol ; un bouton actif se déplace et s'éclaircit", async () => {
  const v = await banc.page({ mouvement: "reduce" });
  const regard = () =>
    v.page.evaluate(() => {
      const s = getComputedStyle(document.getElementById("bouton-principal"));
      return [s.transform, s.filter];
    });
  await v.page.hover("#bouton-principal", { force: true });
  const repos = await regard();
  assert.match(repos[0], /, 0, 0\)$/, "pas de déplacement");
  assert.equal(repos[1], "none");
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification());
  await v.attendreEtat("jouer");
  await v.page.mouse.move(0, 0);
  await v.page.hover("#bouton-principal");
  const survol = await regard();
  assert.notEqual(survol[0], repos[0]);
  assert.equal(survol[1], "brightness(1.1)");
  await v.fermer();
});
