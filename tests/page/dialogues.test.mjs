// The keyboard in the two dialogs: Tab and Shift+Tab go round inside the
// open one, Escape closes it, Enter in the folder field confirms.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, demarrer as demarrerPage, nonInstalle, verification } from "./banc.mjs";
import { ouvrir as ouvrirComptes, envoyerFormulaire } from "./ecran_compte.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

// The focused element: its id, or the id of its nearest ancestor with one.
const focus = (v) =>
  v.page.evaluate(() => {
    const e = document.activeElement;
    return e && e !== document.body ? e.id || e.closest("[id]").id : null;
  });

async function appuis(v, touche, n) {
  const vus = [];
  for (let i = 0; i < n; i++) {
    await v.page.keyboard.press(touche);
    vus.push(await focus(v));
  }
  return vus;
}

test("dialogue d'installation : Tab et Maj+Tab tournent dans le dialogue, rien derrière ne prend le focus ni n'agit", async () => {
  const v = await demarrer({}, nonInstalle(), verification());
  await v.attendreEtat("installer");
  await v.page.click("#bouton-principal");
  assert.equal(await focus(v), "modale-installer");
  assert.deepEqual(await appuis(v, "Tab", 6), [
    "modale-dossier",
    "modale-parcourir",
    "modale-annuler",
    "modale-installer",
    "modale-dossier",
    "modale-parcourir",
  ]);
  assert.deepEqual(await appuis(v, "Shift+Tab", 5), [
    "modale-dossier",
    "modale-installer",
    "modale-annuler",
    "modale-parcourir",
    "modale-dossier",
  ]);
  // Enter on whatever Tab reaches acts inside the dialog only.
  await appuis(v, "Tab", 2); // "Annuler"
  await v.page.keyboard.press("Enter");
  assert.equal(await v.cache("#modale"), true, "« Annuler » ferme le dialogue");
  assert.deepEqual(await v.fenetre(), []);
  assert.equal(await v.page.locator(".onglet.actif").getAttribute("data-vue"), "accueil");
  assert.deepEqual(await v.appels("installer"), []);

  // A press on the backdrop, then Tab: the focus goes back into the dialog.
  await v.page.click("#bouton-principal");
  await v.page.mouse.click(10, 400);
  await v.page.keyboard.press("Tab");
  assert.ok(
    await v.page.evaluate(() => document.querySelector("#modale .modale").contains(document.activeElement)),
    `focus ${await focus(v)}`,
  );
  await v.fermer();
});

test("dialogue d'installation : Échap le ferme et rend le focus au bouton principal ; Entrée dans le champ confirme comme « Installer »", async () => {
  const v = await demarrer({}, nonInstalle(), verification());
  await v.attendreEtat("installer");
  await v.page.click("#bouton-principal");
  await v.page.keyboard.press("Escape");
  assert.equal(await v.cache("#modale"), true);
  assert.equal(await focus(v), "bouton-principal");
  assert.deepEqual(await v.appels("installer"), []);

  await v.page.keyboard.press("Enter"); // the main button reopens it
  assert.equal(await v.cache("#modale"), false);
  await v.page.fill("#modale-dossier", "   ");
  await v.page.press("#modale-dossier", "Enter");
  assert.equal(await v.cache("#modale"), false, "un champ vide garde le dialogue ouvert");
  assert.deepEqual(await v.appels("installer"), []);
  await v.page.fill("#modale-dossier", "  /jeux/Vornal ");
  await v.page.press("#modale-dossier", "Enter");
  assert.deepEqual((await v.attendreAppel("installer")).args, { dossier: "/jeux/Vornal", reparer: false });
  assert.equal(await v.cache("#modale"), true);
  assert.equal((await v.bouton()).etat, "installation");
  assert.equal((await v.appels("installer")).length, 1);
  await v.fermer();
});

test("avis « Code envoyé ! » : Tab et Maj+Tab restent sur « J'ai compris », Échap le ferme", async () => {
  const v = await ouvrirComptes(banc);
  await v.page.fill("#f-connexion [name=email]", "nebula@exemple.fr");
  await envoyerFormulaire(v, "f-connexion");
  await v.rejeter("compte_connecter", { code: "email_non_verifie", message: "Adresse non vérifiée." });
  await v.page.waitForFunction(() => !document.getElementById("modale-spam").hidden);
  assert.equal(await focus(v), "spam-ok");
  assert.deepEqual(await appuis(v, "Tab", 3), ["spam-ok", "spam-ok", "spam-ok"]);
  assert.deepEqual(await appuis(v, "Shift+Tab", 3), ["spam-ok", "spam-ok", "spam-ok"]);
  await v.page.mouse.click(900, 60);
  await v.page.keyboard.press("Tab");
  assert.equal(await focus(v), "spam-ok");
  await v.page.keyboard.press("Escape");
  assert.equal(await v.cache("#modale-spam"), true);
  assert.equal(await v.page.evaluate(() => document.activeElement.name), "code");
  assert.deepEqual(await v.fenetre(), []);
  await v.fermer();
});

// Every place Tab stops at is on screen and on top at its centre: nothing
// hidden under a sheet or under the account screen takes the focus.
async function arretsDeTab(v, n) {
  const arrets = [];
  for (let i = 0; i < n; i++) {
    await v.page.keyboard.press("Tab");
    arrets.push(
      await v.page.evaluate(() => {
        const e = document.activeElement;
        if (!e || e === document.body) return { id: null, dessus: true };
        const b = e.getBoundingClientRect();
        const haut = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        return {
          id: e.id || e.dataset.vue || e.name || e.className,
          dessus: b.width > 0 && (e === haut || e.contains(haut)),
        };
      }),
    );
  }
  return arrets;
}

test("feuilles des notes et des paramètres, écran de compte : Tab ne s'arrête que sur ce qui se voit", async () => {
  const v = await demarrer({}, nonInstalle({ dossier: "/jeux/Vornal" }), verification());
  await v.attendreEtat("installer");
  for (const vue of ["notes", "parametres"]) {
    await v.page.click(`.onglet[data-vue="${vue}"]`);
    const arrets = await arretsDeTab(v, 16);
    assert.deepEqual(
      arrets.filter((a) => !a.dessus),
      [],
      vue,
    );
    assert.ok(!arrets.some((a) => ["bouton-principal", "heros-bouton", "lien-annuler"].includes(a.id)), vue);
  }
  await v.fermer();

  const w = await ouvrirComptes(banc);
  await w.page.clock.runFor(30);
  const arrets = await arretsDeTab(w, 16);
  assert.deepEqual(
    arrets.filter((a) => !a.dessus),
    [],
    "écran de compte",
  );
  assert.ok(!arrets.some((a) => ["bouton-principal", "heros-bouton", "btn-replier"].includes(a.id)));
  await w.fermer();
});
