// What the player sees of the page's layout at every window size: the
// check boxes drawn by the page, toasts clear of the play zone and of the
// side panel, a main button that stays put, the repair shown where the
// player is, and the sheets' margins with the side panel folded.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, demarrer as demarrerPage, etatInitial, verification, etatCompte } from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

// From the minimum window size up, around the widths where the toast changes place.
const TAILLES = [
  [1100, 660],
  [1200, 700],
  [1340, 760],
  [1366, 800],
  [1383, 800],
  [1384, 800],
  [1600, 900],
  [1711, 900],
  [1712, 900],
  [1920, 1080],
  [2560, 1440],
];

const ERREUR_LONGUE =
  "Impossible de joindre le serveur de mises à jour : Connection refused (os error 111), " +
  "nouvel essai au prochain démarrage du launcher ou avec « Réessayer ».";
const DEUX_LIGNES = "Installation impossible : Impossible de joindre le serveur de mises à jour (os error 111).";

const rectangles = (v) =>
  v.page.evaluate(() => {
    const r = (id) => {
      const b = document.getElementById(id).getBoundingClientRect();
      return { gauche: b.left, droite: b.right, haut: b.top, bas: b.bottom };
    };
    return {
      toast: r("toast"),
      zone: r("zone-jouer"),
      detail: r("detail"),
      bouton: r("bouton-principal"),
      amis: r("amis"),
    };
  });

const croise = (a, b) => a.gauche < b.droite && b.gauche < a.droite && a.haut < b.bas && b.haut < a.bas;

// With reduced motion the fold and the state changes show their end at once.
const sansMouvement = { mouvement: "reduce" };

test("cases à cocher dessinées par la page : bord visible au repos, fond or une fois cochées", async () => {
  const v = await banc.page(sansMouvement);
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification({ comptes: true }));
  await v.repondre("compte_etat", etatCompte());
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "2026-01" });
  await v.page.waitForFunction(() => !document.querySelector('[data-champ="conditions"]').hidden);
  const regard = (nom) =>
    v.page.evaluate((n) => {
      const i = document.querySelector('#ecran-compte form:not([hidden]) input[name="' + n + '"]');
      const s = getComputedStyle(i);
      return {
        coche: i.checked,
        apparence: s.appearance,
        bord: s.borderTopColor,
        largeurBord: s.borderTopWidth,
        fond: s.backgroundColor,
        image: s.backgroundImage !== "none",
        taille: [i.offsetWidth, i.offsetHeight],
      };
    }, nom);
  const repos = await regard("conditions");
  assert.deepEqual(repos, {
    coche: false,
    apparence: "none",
    bord: "rgba(255, 255, 255, 0.45)",
    largeurBord: "1px",
    fond: "rgba(8, 10, 30, 0.6)",
    image: false,
    taille: [15, 15],
  });
  await v.page.click('[data-champ="conditions"] input');
  assert.deepEqual(await regard("conditions"), {
    ...repos,
    coche: true,
    bord: "rgb(243, 188, 43)",
    fond: "rgb(243, 188, 43)",
    image: true,
  });

  await v.page.click('#f-inscription [data-aller="connexion"]');
  assert.deepEqual(await regard("rester"), {
    ...repos,
    coche: true,
    bord: "rgb(243, 188, 43)",
    fond: "rgb(243, 188, 43)",
    image: true,
  });
  await v.page.click("#f-connexion .case input");
  assert.deepEqual(await regard("rester"), repos);

  // A toast over the account screen leaves the card alone.
  await v.page.evaluate((t) => app.toast(t), ERREUR_LONGUE);
  for (const [largeur, hauteur] of [
    [1100, 660],
    [1366, 800],
    [1920, 1080],
  ]) {
    await v.page.setViewportSize({ width: largeur, height: hauteur });
    const carte = await v.page.evaluate(() => document.getElementById("carte-compte").getBoundingClientRect().right);
    const t = (await rectangles(v)).toast;
    assert.ok(
      t.gauche >= carte && t.droite <= largeur,
      `toast ${JSON.stringify(t)}, carte jusqu'à ${carte} (${largeur}x${hauteur})`,
    );
  }
  await v.fermer();
});

test("un toast ne couvre ni la zone de jeu ni le panneau des amis, de la taille minimale à l'écran large, panneau ouvert ou replié", async () => {
  const v = await demarrer(sansMouvement, etatInitial(), verification({ a_telecharger: 3 }));
  await v.attendreEtat("maj");
  // The zone at its fullest: gauge, pause link and a status on two lines.
  await v.page.evaluate((t) => {
    document.getElementById("detail").textContent = t;
  }, DEUX_LIGNES);
  await v.page.evaluate((t) => app.toast(t), ERREUR_LONGUE);
  for (const replie of [false, true]) {
    await v.page.evaluate((oui) => app.replier(oui), replie);
    for (const [largeur, hauteur] of TAILLES) {
      await v.page.setViewportSize({ width: largeur, height: hauteur });
      const r = await rectangles(v);
      const ici = `${largeur}x${hauteur}${replie ? " replié" : ""}`;
      assert.ok(r.detail.bas - r.detail.haut > 30, `le statut tient sur deux lignes (${ici})`);
      assert.ok(
        !croise(r.toast, r.zone),
        `toast ${JSON.stringify(r.toast)} sur la zone ${JSON.stringify(r.zone)} (${ici})`,
      );
      if (!replie) assert.ok(!croise(r.toast, r.amis), `toast ${JSON.stringify(r.toast)} sur le panneau (${ici})`);
      assert.ok(
        r.toast.gauche >= 0 && r.toast.droite <= largeur && r.toast.haut >= 30,
        `toast dans la fenêtre (${ici})`,
      );
      assert.ok(r.toast.droite - r.toast.gauche <= 560);
    }
  }
  // Wide enough, it is centred over the main area.
  for (const [replie, centre] of [
    [false, (1920 - 328) / 2],
    [true, 1920 / 2],
  ]) {
    await v.page.evaluate((oui) => app.replier(oui), replie);
    await v.page.setViewportSize({ width: 1920, height: 1080 });
    const t = (await rectangles(v)).toast;
    assert.ok(
      Math.abs((t.gauche + t.droite) / 2 - centre) <= 1,
      `centre ${(t.gauche + t.droite) / 2}, attendu ${centre}`,
    );
  }
  await v.page.setViewportSize({ width: 1100, height: 660 });
  await v.page.evaluate(() => app.replier(false));
  await v.capture("toast-1100x660");
  // Over a sheet, where the play zone is not displayed, it is centred again.
  await v.page.click('.onglet[data-vue="parametres"]');
  const t = (await rectangles(v)).toast;
  assert.ok(Math.abs((t.gauche + t.droite) / 2 - (1100 - 328) / 2) <= 1, `centre ${(t.gauche + t.droite) / 2}`);
  await v.fermer();
});

test("le bouton principal ne bouge pas quand la jauge, la pause ou un statut de deux lignes paraissent", async () => {
  for (const [largeur, hauteur] of [
    [1366, 800],
    [1100, 660],
  ]) {
    const v = await banc.page({ largeur, hauteur, ...sansMouvement });
    const haut = () => v.page.evaluate(() => document.getElementById("bouton-principal").getBoundingClientRect().top);
    const depart = await haut();
    const vus = { chargement: depart };
    await v.repondre("etat_initial", etatInitial());
    vus.verification = await haut();
    await v.repondre("verifier", verification());
    await v.attendreEtat("jouer");
    vus.jouer = await haut();
    await v.page.evaluate(() => {
      app.installer(app.init.dossier, false);
    });
    vus.maj = await haut();
    await v.page.evaluate((t) => {
      document.getElementById("detail").textContent = t;
    }, DEUX_LIGNES);
    vus.majDeuxLignes = await haut();
    await v.page.evaluate((t) => {
      document.getElementById("detail").textContent = t + " " + t;
    }, DEUX_LIGNES);
    vus.majTroisLignes = await haut();
    await v.page.evaluate(() => app.bouton("lanceur", "Nouvelle version du launcher : 0.2.0"));
    vus.lanceur = await haut();
    await v.page.evaluate(() => app.bouton("en_jeu", "Bonne partie !"));
    vus.enJeu = await haut();
    const attendu = Object.fromEntries(Object.keys(vus).map((k) => [k, depart]));
    assert.deepEqual(vus, attendu, `${largeur}x${hauteur}`);
    // The zone still ends 40 above the window's bottom and below the home column.
    const g = await v.page.evaluate(() => ({
      zone: document.getElementById("zone-jouer").getBoundingClientRect().bottom,
      colonne: document.getElementById("colonne-gauche").getBoundingClientRect().bottom,
      haut: document.getElementById("zone-jouer").getBoundingClientRect().top,
    }));
    assert.equal(g.zone, hauteur - 40);
    assert.ok(g.colonne <= g.haut, `colonne ${g.colonne}, zone ${g.haut}`);
    await v.fermer();
  }
});

test("« Vérifier et réparer » depuis les paramètres ramène à l'accueil, où la jauge se voit", async () => {
  const v = await demarrer(sansMouvement, etatInitial(), verification());
  await v.attendreEtat("jouer");
  await v.page.click('.onglet[data-vue="parametres"]');
  await v.page.click("#param-reparer");
  await v.attendreAppel("installer");
  const vue = await v.page.evaluate(() => ({
    feuille: document.body.classList.contains("vue-feuille"),
    vues: [...document.querySelectorAll(".vue")].filter((e) => !e.hidden).map((e) => e.id),
    onglet: document.querySelector(".onglet.actif").dataset.vue,
    zone: getComputedStyle(document.getElementById("zone-jouer")).display,
  }));
  assert.deepEqual(vue, { feuille: false, vues: ["vue-accueil"], onglet: "accueil", zone: "flex" });
  await v.emettre("progression", {
    phase: "verification",
    fait: 500,
    total: 1000,
    vitesse: 0,
    fichiers_faits: 3,
    fichiers_total: 6,
  });
  assert.equal(await v.page.locator("#detail").isVisible(), true);
  assert.equal(await v.page.locator("#jauge").isVisible(), true);
  assert.equal(await v.texte("#detail"), "50 % · 3 fichiers sur 6");
  await v.fermer();
});

test("les feuilles gardent 56 px de marge à droite quand le panneau est replié, et s'arrêtent avant lui sinon", async () => {
  for (const [largeur, hauteur] of [
    [1100, 660],
    [1366, 800],
    [1920, 1080],
  ]) {
    const v = await demarrer({ largeur, hauteur, ...sansMouvement }, etatInitial(), verification());
    for (const vue of ["notes", "parametres"]) {
      await v.page.click(`.onglet[data-vue="${vue}"]`);
      for (const replie of [false, true]) {
        await v.page.evaluate((oui) => app.replier(oui), replie);
        const m = await v.page.evaluate(() => {
          const f = [...document.querySelectorAll(".feuille")]
            .find((e) => e.offsetParent !== null)
            .getBoundingClientRect();
          return {
            gauche: f.left,
            droite: window.innerWidth - f.right,
            amis: document.getElementById("amis").getBoundingClientRect().left - f.right,
          };
        });
        const ici = `${vue} ${largeur}x${hauteur}${replie ? " replié" : ""}`;
        assert.equal(m.gauche, 56, ici);
        if (replie) assert.equal(m.droite, 56, ici);
        else assert.ok(m.amis >= 14, `${ici} : ${m.amis} px avant le panneau`);
      }
    }
    await v.fermer();
  }
});

test("« Jouer » → « Lancement... » : l'ombre décalée part d'un coup, sans transition que la fenêtre réduite figerait", async () => {
  const v = await demarrer({}, etatInitial(), verification());
  await v.attendreEtat("jouer");
  await v.page.hover("#bouton-principal");
  await v.page.waitForFunction(() => document.getAnimations().length === 0);
  await v.page.click("#bouton-principal");
  await v.attendreEtat("lancement");
  const regard = await v.page.evaluate(() => {
    const b = document.getElementById("bouton-principal");
    return { ombre: getComputedStyle(b).boxShadow, transitions: b.getAnimations().length };
  });
  assert.deepEqual(regard, { ombre: "none", transitions: 0 });
  await v.fermer();
});
