// Byte and duration texts, and what the home and notes views make of the
// manifest's patch notes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, etatInitial, verification, horsLigne, note, versionLanceur } from "./banc.mjs";

const banc = Banc.duFichier();

async function avecNotes(notes, verif = {}, init = etatInitial()) {
  const v = await banc.page();
  await v.repondre("etat_initial", init);
  await v.repondre("verifier", verification({ notes, ...verif }));
  await v.page.waitForFunction(() => app.etat !== "verification");
  return v;
}

// The structure of the shown note, tags and classes with their texts.
const structure = (v) =>
  v.page.evaluate(() => {
    const decrire = (e) => ({
      balise: e.tagName.toLowerCase(),
      ...(e.className ? { classe: e.className } : {}),
      ...(e.children.length ? { enfants: [...e.children].map(decrire) } : { texte: e.textContent }),
    });
    return [...document.getElementById("liste-notes").children].map(decrire);
  });

test("octets et duree suivent leurs tableaux, au format fr-FR", async () => {
  const v = await banc.page();
  const cas = await v.page.evaluate(() => [
    [999_999, 1_499, 2_000_000, 1_234_567_890, 512, 0, 1_000, 1_500, 999_500, 12_345_000_000_000].map(app.octets),
    [59, 90, 3_590, 3_600, 5_430, 7_190, 0, -5, NaN, Infinity, 29.9, 150, 3_569].map(app.duree),
  ]);
  assert.deepEqual(cas[0], [
    "1000 Ko",
    "1 Ko",
    "2 Mo",
    "1,23 Go",
    "512 o",
    "0 o",
    "1 Ko",
    "2 Ko",
    "1000 Ko",
    "12\u202f345 Go",
  ]);
  assert.deepEqual(cas[1], [
    "moins d'une minute",
    "environ 2 min",
    "environ 60 min",
    "environ 1 h 00",
    "environ 1 h 31",
    "environ 2 h 00",
    "",
    "",
    "",
    "",
    "moins d'une minute",
    "environ 3 min",
    "environ 59 min",
  ]);
  assert.deepEqual(await v.page.evaluate(() => [1_050_000, 1_999_999_999].map(app.octets)), ["1,1 Mo", "2 Go"]);
  await v.fermer();
});

test("les points « nom : ancien ⇒ nouveau » se découpent, les autres restent du texte", async () => {
  const v = await banc.page();
  const decoupe = (t) =>
    v.page.evaluate((x) => {
      const li = app.point(x);
      return li.children.length
        ? [...li.children].map((e) => [e.tagName.toLowerCase() + (e.className ? "." + e.className : ""), e.textContent])
        : li.textContent;
    }, t);
  assert.deepEqual(await decoupe("Dégâts : 10 ⇒ 12"), [
    ["strong", "Dégâts : "],
    ["span.ancien", "10"],
    ["span.fleche", " ⇒ "],
    ["strong.nouveau", "12"],
  ]);
  assert.deepEqual(
    (await decoupe("A : B : C ⇒ D")).map((x) => x[1]),
    ["A : ", "B : C", " ⇒ ", "D"],
  );
  assert.deepEqual(
    (await decoupe("Vitesse : 5 ⇒ 6 ⇒ 7")).map((x) => x[1]),
    ["Vitesse : ", "5", " ⇒ ", "6 ⇒ 7"],
  );
  assert.deepEqual(
    (await decoupe("Portée:30⇒  45 m")).map((x) => x[1]),
    ["Portée : ", "30", " ⇒ ", "45 m"],
  );
  for (const simple of [
    "Vitesse ⇒ 6",
    "Nouvelle carte : le désert",
    "Nom : 5\n⇒ 6",
    "Ligne\nNom : 5 ⇒ 6",
    "<b>Gras</b> ⇒ non",
  ]) {
    assert.equal(await decoupe(simple), simple);
  }
  await v.fermer();
});

test("une note complète : en-tête, titre, résumé, sections avec citation, séparateur, blocs et points", async () => {
  const v = await avecNotes([
    note({
      sections: [
        {
          titre: "Armes",
          citation: "Plus lourd, plus loin",
          blocs: [
            { titre: "Fusils", points: ["Dégâts : 10 ⇒ 12", "Recul réduit"] },
            { titre: "", points: [] },
          ],
        },
        { titre: "", citation: "", blocs: [{ titre: "", points: ["Correctifs"] }] },
      ],
      points: ["ignoré quand il y a des sections"],
    }),
    note({ build: 41, titre: "Ancienne" }),
  ]);
  assert.deepEqual(await structure(v), [
    {
      balise: "article",
      classe: "note",
      enfants: [
        { balise: "div", classe: "note-entete", texte: "Patch 1.5 · 1er mars 2026" },
        { balise: "h3", classe: "note-titre", texte: "Tempête de sable" },
        { balise: "p", classe: "note-resume", texte: "Une nouvelle zone et des armes revues." },
        {
          balise: "section",
          classe: "note-section",
          enfants: [
            { balise: "h4", classe: "section-titre", texte: "Armes" },
            { balise: "p", classe: "citation", texte: "«\u00a0Plus lourd, plus loin\u00a0»" },
            { balise: "hr", classe: "separation", texte: "" },
            { balise: "h5", classe: "bloc-titre", texte: "Fusils" },
            {
              balise: "ul",
              classe: "points",
              enfants: [
                {
                  balise: "li",
                  enfants: [
                    { balise: "strong", texte: "Dégâts : " },
                    { balise: "span", classe: "ancien", texte: "10" },
                    { balise: "span", classe: "fleche", texte: " ⇒ " },
                    { balise: "strong", classe: "nouveau", texte: "12" },
                  ],
                },
                { balise: "li", texte: "Recul réduit" },
              ],
            },
            { balise: "ul", classe: "points", texte: "" },
          ],
        },
        {
          balise: "section",
          classe: "note-section",
          enfants: [{ balise: "ul", classe: "points", enfants: [{ balise: "li", texte: "Correctifs" }] }],
        },
      ],
    },
  ]);
  assert.equal(await v.page.locator("article.note").getAttribute("data-build"), "42");
  // L'accueil reprend la note la plus récente, la première de la liste.
  assert.equal(await v.contenu("#heros-surtitre"), "Patch 1.5 · 1er mars 2026");
  assert.equal(await v.contenu("#heros-titre"), "Tempête de sable");
  assert.equal(await v.contenu("#heros-texte"), "Une nouvelle zone et des armes revues.");
  assert.equal(
    await v.contenu("#param-versions"),
    `Launcher ${versionLanceur} · jeu installé : Patch 1.4 · dernier patch publié : Patch 1.5`,
  );
  await v.fermer();
});

test("une note sans sections : ses points dans une seule liste, ou une liste vide ; noms et textes de repli", async () => {
  let v = await avecNotes([
    note({ patch: "", date: "", titre: "", resume: "", points: ["Premier point", "Deuxième"] }),
  ]);
  assert.deepEqual(await structure(v), [
    {
      balise: "article",
      classe: "note",
      enfants: [
        { balise: "div", classe: "note-entete", texte: "Version 42" },
        { balise: "h3", classe: "note-titre", texte: "Version 42" },
        {
          balise: "section",
          classe: "note-section",
          enfants: [
            {
              balise: "ul",
              classe: "points",
              enfants: [
                { balise: "li", texte: "Premier point" },
                { balise: "li", texte: "Deuxième" },
              ],
            },
          ],
        },
      ],
    },
  ]);
  assert.deepEqual(
    [await v.contenu("#heros-surtitre"), await v.contenu("#heros-titre"), await v.contenu("#heros-texte")],
    ["Version 42", "Version 42", "Premier point"],
  );
  await v.fermer();

  v = await avecNotes([note({ resume: "", points: [] })]);
  const s = await structure(v);
  assert.deepEqual(s[0].enfants.at(-1), {
    balise: "section",
    classe: "note-section",
    enfants: [{ balise: "ul", classe: "points", texte: "" }],
  });
  assert.equal(await v.contenu("#heros-texte"), "");
  assert.equal(await v.page.locator("#heros-texte").isVisible(), false, "un texte vide n'est pas affiché");
  await v.fermer();
});

test("les textes du manifeste s'insèrent comme du texte brut", async () => {
  const piege = '<img src=x onerror="window.pirate=1"><b>gras</b>';
  const v = await avecNotes([
    note({
      titre: piege,
      resume: piege,
      date: piege,
      sections: [
        { titre: piege, citation: piege, blocs: [{ titre: piege, points: [piege, piege + " : a ⇒ <i>b</i>"] }] },
      ],
    }),
  ]);
  assert.equal(await v.page.locator("#liste-notes img, #liste-notes b, #liste-notes i, #heros img").count(), 0);
  assert.equal(await v.contenu("#heros-titre"), piege);
  assert.equal(await v.page.evaluate(() => window.pirate), undefined);
  await v.fermer();
});

test("liste vide : message selon la connexion ; l'accueil garde ses textes", async () => {
  let v = await avecNotes([]);
  assert.equal(await v.contenu("#liste-notes"), "Aucun patch note pour le moment.");
  assert.equal(await v.page.locator("#liste-notes > p.vide-notes").count(), 1);
  assert.equal(await v.contenu("#heros-titre"), "Vornal");
  await v.fermer();
  v = await banc.page();
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", horsLigne());
  await v.attendreEtat("jouer");
  assert.equal(
    await v.contenu("#liste-notes"),
    "Le patch note s'affichera quand le launcher pourra joindre le serveur de mises à jour.",
  );
  assert.equal(await v.contenu("#param-versions"), `Launcher ${versionLanceur} · jeu installé : Patch 1.4`);
  // Hors ligne (build distant 0), l'onglet des notes n'appelle rien.
  await v.page.click('.onglet[data-vue="notes"]');
  assert.deepEqual(await v.appels("notes_vues"), []);
  assert.equal(await v.page.evaluate(() => app.init.notes_vues), 41);
  await v.fermer();
});

test("pastille non lue : montrée pour un build plus récent que les notes vues, éteinte par la visite", async () => {
  let v = await avecNotes([note()], { build_distant: 42 }, etatInitial({ build_local: 42, notes_vues: 41 }));
  assert.equal(await v.cache("#pastille-notes"), false);
  await v.page.click("#heros-bouton");
  assert.deepEqual((await v.attendreAppel("notes_vues")).args, { build: 42 });
  assert.equal(await v.cache("#pastille-notes"), true);
  assert.equal(await v.page.evaluate(() => app.init.notes_vues), 42);
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("vue-feuille")), true);
  assert.equal(await v.page.locator(".onglet.actif").getAttribute("data-vue"), "notes");
  assert.deepEqual(await v.page.evaluate(() => [...document.querySelectorAll(".vue")].map((e) => e.hidden)), [
    true,
    false,
    true,
  ]);
  assert.equal(await v.page.locator("#zone-jouer").isVisible(), false);
  // Une nouvelle vérification avec le même build ne la rallume pas.
  await v.page.evaluate(() => app.afficherAccueil(app.verif.notes));
  assert.equal(await v.cache("#pastille-notes"), true);
  await v.page.click('.onglet[data-vue="accueil"]');
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("vue-feuille")), false);
  await v.fermer();

  for (const [notes, vues] of [
    [[note()], 42],
    [[], 0],
  ]) {
    v = await avecNotes(notes, { build_distant: 42 }, etatInitial({ build_local: 42, notes_vues: vues }));
    assert.equal(await v.cache("#pastille-notes"), true);
    await v.fermer();
  }
});

test("un titre, un résumé et un nom de patch très longs : le héros reste dans sa colonne, au-dessus de la zone de jeu, à toute taille permise", async () => {
  const titre =
    "Refonte complète de l'équilibrage des armes lourdes, des véhicules tout-terrain et des zones de largage";
  const longue = note({
    patch: "1.5.0-saison-deux-refonte-complete-equilibrage-armes-lourdes",
    date: "mercredi 1er mars 2026",
    titre,
    resume:
      "Les armes lourdes, les véhicules tout-terrain et les zones de largage ont été entièrement revus " +
      "pour que chaque partie reste tendue jusqu'à la fin, avec des dizaines de changements détaillés plus bas.",
  });
  // The window's minimum, the compact layout's edge on both sides, common
  // screens, the default size, and a large screen.
  const tailles = [
    [1100, 660],
    [1100, 740],
    [1100, 741],
    [1280, 720],
    [1366, 768],
    [1366, 800],
    [1600, 900],
    [1920, 1080],
    [1100, 1080],
  ];
  for (const [largeur, hauteur] of tailles) {
    const ici = `${largeur}x${hauteur}`;
    const v = await banc.page({ largeur, hauteur, mouvement: "reduce" });
    await v.repondre("etat_initial", etatInitial());
    await v.repondre("verifier", verification({ notes: [longue] }));
    await v.attendreEtat("jouer");
    await v.page.evaluate(() => document.fonts.ready);
    const g = await v.page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect();
      const e = (id) => document.getElementById(id);
      const lignes = (id) => e(id).getBoundingClientRect().height / parseFloat(getComputedStyle(e(id)).lineHeight);
      return {
        colonne: r("colonne-gauche"),
        heros: r("heros"),
        logo: r("logo"),
        bouton: r("heros-bouton"),
        zone: r("zone-jouer"),
        titre: r("heros-titre"),
        surtitre: r("heros-surtitre"),
        texte: r("heros-texte"),
        lignesTitre: lignes("heros-titre"),
        lignesTexte: lignes("heros-texte"),
        titreCoupe: e("heros-titre").scrollHeight > e("heros-titre").clientHeight + 1,
        surtitreCoupe: e("heros-surtitre").scrollWidth > e("heros-surtitre").clientWidth,
        surtitreUneLigne:
          e("heros-surtitre").getClientRects().length === 1 &&
          Math.round(r("heros-surtitre").height) <=
            Math.ceil(parseFloat(getComputedStyle(e("heros-surtitre")).lineHeight) || 20),
      };
    });
    const bas = Math.max(g.heros.bottom, g.bouton.bottom + 4); // the button's offset shadow
    if (largeur === 1366 && hauteur === 768) await v.capture("heros-long-" + ici);
    assert.ok(bas <= g.zone.top, `${ici} : le héros finit à ${bas}, la zone de jeu commence à ${g.zone.top}`);
    assert.ok(
      g.heros.bottom <= g.colonne.bottom + 0.5,
      `${ici} : le héros (${g.heros.bottom}) dépasse sa colonne (${g.colonne.bottom})`,
    );
    assert.ok(
      g.heros.top >= g.logo.bottom + 22 - 0.5,
      `${ici} : le héros (${g.heros.top}) monte sur le logo (${g.logo.bottom})`,
    );
    for (const [nom, b] of [
      ["titre", g.titre],
      ["surtitre", g.surtitre],
      ["texte", g.texte],
      ["bouton", g.bouton],
    ]) {
      assert.ok(
        b.right <= g.colonne.right + 8 && b.left >= g.colonne.left - 8,
        `${ici} : ${nom} sort de la colonne de côté`,
      );
    }
    assert.ok(g.lignesTitre <= 3.05, `${ici} : le titre tient ${g.lignesTitre} lignes`);
    assert.ok(g.lignesTexte <= (hauteur <= 740 ? 2.05 : 3.05), `${ici} : le texte tient ${g.lignesTexte} lignes`);
    assert.ok(g.titreCoupe, `${ici} : le titre est coupé`);
    assert.ok(g.surtitreCoupe && g.surtitreUneLigne, `${ici} : le nom du patch tient une ligne, coupé`);
    assert.equal(await v.contenu("#heros-titre"), titre, "le texte du titre reste entier");

    // The keyboard reaches the hero's button, and that button is the one seen there.
    await v.page.locator("body").focus();
    let atteint = false;
    for (let i = 0; i < 12 && !atteint; i++) {
      await v.page.keyboard.press("Tab");
      atteint = await v.page.evaluate(() => document.activeElement === document.getElementById("heros-bouton"));
    }
    assert.ok(atteint, `${ici} : Tab atteint « Notes de patch »`);
    const dessus = await v.page.evaluate(() => {
      const b = document.getElementById("heros-bouton").getBoundingClientRect();
      const coins = [
        [b.left + 6, b.top + 4],
        [b.right - 6, b.top + 4],
        [b.left + 6, b.bottom - 4],
        [b.right - 6, b.bottom - 4],
        [(b.left + b.right) / 2, (b.top + b.bottom) / 2],
      ];
      return coins.every(([x, y]) => document.getElementById("heros-bouton").contains(document.elementFromPoint(x, y)));
    });
    assert.ok(dessus, `${ici} : rien ne couvre le bouton focalisé`);

    // The whole title in the notes sheet.
    await v.page.click("#heros-bouton");
    const feuille = await v.page.evaluate(() => {
      const t = document.querySelector("#liste-notes .note-titre");
      return {
        texte: t.textContent,
        coupe: t.scrollHeight > t.clientHeight + 1,
        clamp: getComputedStyle(t).webkitLineClamp,
      };
    });
    assert.deepEqual(feuille, { texte: titre, coupe: false, clamp: "none" }, ici);
    await v.fermer();
  }
});
