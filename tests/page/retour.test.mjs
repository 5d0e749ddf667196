// The page loaded again while the launcher works on (its web process had
// ended): it shows what runs from the snapshot, leaves it alone, and follows
// an installation it did not start to its end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, etatInitial, nonInstalle, verification, progres } from "./banc.mjs";

const banc = Banc.duFichier();

const PAUSE = "Téléchargement interrompu : il reprendra où il s'est arrêté.";

// An update check that would otherwise update the game and the launcher.
const tentante = () => verification({ build_distant: 42, a_telecharger: 3, maj_lanceur: "9.9.9" });

for (const cas of [
  {
    nom: "première installation",
    init: nonInstalle({ dossier: "/jeux/Vornal" }),
    etat: "installation",
    libelle: "Installation...",
  },
  { nom: "mise à jour", init: etatInitial(), etat: "maj", libelle: "Mise à jour..." },
]) {
  test(`${cas.nom} en cours au chargement : jauge et pause tout de suite, rien n'est relancé, la fin arrive par l'événement`, async () => {
    const v = await banc.page();
    await v.repondre("etat_initial", { ...cas.init, installation_en_cours: true });
    let b = await v.attendreEtat(cas.etat);
    assert.deepEqual(
      [b.libelle, b.detail, b.jauge, b.pause, b.actif],
      [cas.libelle, "Préparation…", true, true, false],
    );
    await v.repondre("verifier", tentante());
    await v.emettre("progression", progres({ fait: 300, total: 1200, fichiers_total: 4 }));
    b = await v.bouton();
    assert.deepEqual([b.etat, b.remplissage, b.detail], [cas.etat, "25%", "300 o sur 1 Ko"]);
    await v.page.waitForFunction(() => app.verif !== null);
    assert.deepEqual(
      (await v.noms()).filter((n) => n === "installer" || n === "maj_lanceur"),
      [],
      "ni une seconde installation ni le nouveau launcher pendant celle qui tourne",
    );

    // Its end: the snapshot then says what is installed.
    await v.emettre("installation", { erreur: null });
    await v.repondre("etat_initial", etatInitial({ build_local: 42, patch_local: "1.5" }));
    b = await v.attendreEtat("jouer");
    assert.deepEqual([b.detail, b.pause], ["Prêt à jouer · Patch 1.5", false]);
    assert.equal(
      await v.contenu("#param-versions"),
      "Launcher " + cas.init.version_lanceur + " · jeu installé : Patch 1.5",
    );
    await v.fermer();
  });
}

test("la pause d'une installation trouvée en cours : « annuler », puis son échec par l'événement donne « Reprendre » ou « Installer »", async () => {
  for (const [init, attendu] of [
    [etatInitial(), "reprendre"],
    [nonInstalle({ dossier: "/jeux/Vornal" }), "installer"],
  ]) {
    const v = await banc.page();
    await v.repondre("etat_initial", { ...init, installation_en_cours: true });
    await v.repondre("verifier", verification());
    await v.page.waitForFunction(() => app.verif !== null);
    await v.page.click("#lien-annuler");
    await v.attendreAppel("annuler");
    await v.emettre("installation", { erreur: PAUSE });
    await v.repondre("etat_initial", init);
    const b = await v.attendreEtat(attendu);
    assert.equal(b.detail, "");
    assert.deepEqual(await v.toast(), { visible: true, texte: PAUSE, info: false });
    await v.fermer();
  }
});

test("l'événement de fin ne touche pas une installation que la page a lancée elle-même", async () => {
  const v = await banc.page();
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification({ build_distant: 42 }));
  await v.attendreAppel("installer");
  await v.emettre("installation", { erreur: null });
  const b = await v.bouton();
  assert.deepEqual([b.etat, b.pause], ["maj", true]);
  assert.equal((await v.appels("etat_initial")).length, 1);
  await v.repondre("installer", etatInitial({ build_local: 42, patch_local: "1.5" }));
  assert.equal((await v.attendreEtat("jouer")).detail, "Prêt à jouer · Patch 1.5");
  await v.fermer();
});

test("une partie en cours au chargement : « En jeu » avant la vérification, sans nouveau launcher ni mise à jour, puis la fin de partie décide", async () => {
  const v = await banc.page();
  await v.repondre("etat_initial", etatInitial({ en_jeu: true }));
  let b = await v.attendreEtat("en_jeu");
  assert.deepEqual([b.libelle, b.detail, b.actif], ["En jeu", "Bonne partie !", false]);
  await v.repondre("verifier", tentante());
  await v.page.waitForFunction(() => app.verif !== null);
  b = await v.bouton();
  assert.deepEqual([b.etat, b.detail], ["en_jeu", "Bonne partie !"]);
  assert.deepEqual(
    (await v.noms()).filter((n) => n === "installer" || n === "maj_lanceur"),
    [],
  );
  // The close button only minimises, as during any game.
  await v.page.click("#btn-fermer");
  assert.deepEqual(await v.fenetre(), ["minimize"]);

  await v.emettre("jeu", { etat: "arrete", message: null });
  await v.repondre("etat_initial", etatInitial());
  await v.attendreAppel("installer");
  assert.equal((await v.bouton()).etat, "maj", "le jeu en retard se met à jour une fois la partie finie");
  await v.fermer();
});
