// The main button: its state table (its moves are in deroulement.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, demarrer as demarrerPage, etatInitial, nonInstalle, verification, horsLigne, progres } from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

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
