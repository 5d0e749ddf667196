// The account screens: sign-in, sign-up, where each error lands, the
// nickname check, the password eye and sign-out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, etatCompte } from "./banc.mjs";
import {
  connectee,
  ouvrir,
  formulaireVisible,
  message,
  invalides,
  focus,
  taper,
  envoyerFormulaire,
} from "./ecran_compte.mjs";

const banc = Banc.duFichier();

test("comptes ouverts sans session : l'écran couvre le launcher, avec la raison du refus de la session", async () => {
  const v = await ouvrir(banc, etatCompte({ message: "Ta session a expiré : reconnecte-toi." }));
  assert.equal(await v.cache("#ecran-compte"), false);
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("ecran-compte")), true);
  assert.deepEqual(await formulaireVisible(v), ["f-connexion"]);
  assert.deepEqual(await message(v, "f-connexion"), {
    visible: true,
    texte: "Ta session a expiré : reconnecte-toi.",
    info: false,
  });
  assert.equal(await v.contenu("#statut-joueur"), "Non connecté");
  assert.equal(await v.page.locator("#principal").evaluate((e) => getComputedStyle(e).visibility), "hidden");
  await v.page.clock.runFor(30); // focus of the shown form
  await v.page.waitForFunction(() => document.activeElement.name === "email");
  // La barre de titre reste utilisable au-dessus de l'écran.
  await v.page.click("#btn-reduire");
  assert.deepEqual(await v.fenetre(), ["minimize"]);
  await v.capture("compte-connexion-" + 1366 + "x" + 800);
  // Le bouton principal (appelé par le script) ne fait que rouvrir l'écran.
  await v.page.evaluate(() => app.appuiPrincipal());
  assert.deepEqual(await v.appels("jouer"), []);
  await v.fermer();
});

test("connexion acceptée : écran fermé, bienvenue, profil en ligne, bloc compte, mots de passe vidés", async () => {
  const v = await ouvrir(banc);
  await v.page.fill("#f-connexion [name=email]", "  nebula@exemple.fr ");
  await v.page.fill("#f-connexion [name=mot_de_passe]", " secret 1 ");
  await v.page.click("#f-connexion [name=rester]");
  await envoyerFormulaire(v, "f-connexion");
  assert.deepEqual((await v.attendreAppel("compte_connecter")).args, {
    email: "nebula@exemple.fr",
    mot_de_passe: " secret 1 ",
    rester: false,
  });
  assert.equal(
    await v.page.locator("#f-connexion button.envoyer").isDisabled(),
    true,
    "une seule soumission à la fois",
  );
  await v.page.locator("#f-connexion").evaluate((f) => f.requestSubmit());
  await v.repondre("compte_connecter", connectee());
  await v.page.waitForFunction(() => document.getElementById("ecran-compte").hidden);
  assert.equal((await v.appels("compte_connecter")).length, 1);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Bienvenue, Nebula !", info: true });
  assert.equal(await v.contenu("#nom-joueur"), "Nebula");
  assert.equal(await v.contenu("#statut-joueur"), "En ligne");
  assert.equal(
    await v.page.evaluate(() => document.getElementById("point-statut").classList.contains("en-ligne")),
    true,
  );
  assert.equal(await v.cache("#reglage-compte"), false);
  assert.equal(await v.contenu("#param-compte"), "Nebula · nebula@exemple.fr");
  assert.equal(await v.page.inputValue("#f-connexion [name=mot_de_passe]"), "");
  assert.equal(await v.page.inputValue("#f-connexion [name=email]"), "nebula@exemple.fr");
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("ecran-compte")), false);
  await v.fermer();
});

test("erreurs : sous le champ nommé quand il a une aide, sinon dans le message ; champ inconnu ou absent au message", async () => {
  const v = await ouvrir(banc);
  const refus = { code: "identifiants", message: "E-mail ou mot de passe incorrect.", champ: "mot_de_passe" };
  await envoyerFormulaire(v, "f-connexion");
  await v.rejeter("compte_connecter", refus);
  await v.page.waitForFunction(() => !document.querySelector("#f-connexion button.envoyer").disabled);
  assert.deepEqual(await invalides(v, "f-connexion"), ["mot_de_passe"]);
  assert.deepEqual(await message(v, "f-connexion"), {
    visible: true,
    texte: "E-mail ou mot de passe incorrect.",
    info: false,
  });
  assert.equal(await focus(v), "mot_de_passe");

  for (const e of [
    { code: "x", message: "Champ inconnu.", champ: "adresse" },
    { code: "reseau", message: "Pas de réseau." },
    "Texte simple.",
    { code: "vide", message: "" },
  ]) {
    await envoyerFormulaire(v, "f-connexion");
    await v.rejeter("compte_connecter", e);
    await v.page.waitForFunction(() => !document.querySelector("#f-connexion button.envoyer").disabled);
    assert.deepEqual(await invalides(v, "f-connexion"), [], JSON.stringify(e));
    const attendu = typeof e === "string" ? e : e.message || "[object Object]";
    assert.equal((await message(v, "f-connexion")).texte, attendu);
  }

  // Inscription : l'erreur du pseudo remplace son aide, en rouge ; la frappe suivante la rend.
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "" });
  await v.page.fill("#f-inscription [name=pseudo]", "Ne");
  await envoyerFormulaire(v, "f-inscription");
  await v.rejeter("compte_inscrire", { code: "pseudo_pris", message: "Ce pseudo est déjà pris.", champ: "pseudo" });
  await v.page.waitForFunction(() =>
    document.querySelector('#f-inscription [data-champ="pseudo"]').classList.contains("invalide"),
  );
  const aide = "#f-inscription [data-champ=pseudo] .aide-champ";
  assert.equal(await v.contenu(aide), "Ce pseudo est déjà pris.");
  assert.equal(await v.page.locator(aide).evaluate((e) => getComputedStyle(e).color), "rgb(255, 158, 161)");
  assert.equal((await message(v, "f-inscription")).visible, false);
  await v.page.press("#f-inscription [name=pseudo]", "x");
  assert.equal(await v.contenu(aide), "Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.");
  assert.deepEqual(await invalides(v, "f-inscription"), []);
  // La case des conditions (sans aide) est marquée et le texte va au message.
  await envoyerFormulaire(v, "f-inscription");
  await v.rejeter("compte_inscrire", { code: "conditions", message: "Accepte les conditions.", champ: "conditions" });
  await v.page.waitForFunction(() => !document.querySelector("#f-inscription .message-formulaire").hidden);
  assert.deepEqual(await invalides(v, "f-inscription"), ["conditions"]);
  assert.equal((await message(v, "f-inscription")).texte, "Accepte les conditions.");
  await v.fermer();
});

test("inscription : infos du service, case des conditions et ses liens, code envoyé à l'adresse de la réponse", async () => {
  const v = await ouvrir(banc);
  await v.page.fill("#f-connexion [name=email]", "nova@exemple.fr");
  await v.page.click('#f-connexion [data-aller="inscription"]');
  assert.equal(
    await v.page.inputValue("#f-inscription [name=email]"),
    "nova@exemple.fr",
    "l'adresse suit vers le formulaire",
  );
  await v.rejeter("compte_infos", { code: "reseau", message: "Pas de réseau." });
  await v.page.waitForFunction(() => window.__double.appels.every((a) => a.etat !== "attente"));
  assert.equal(await v.cache('#f-inscription [data-champ="conditions"]'), true);
  // Le service redemande ses infos à l'affichage suivant, puis plus jamais.
  await v.page.click('#f-inscription [data-aller="connexion"]');
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", {
    conditions_version: "2026-01",
    lien_conditions: "https://vornal.fr/cgu",
    lien_confidentialite: "",
  });
  await v.page.waitForFunction(() => !document.querySelector('#f-inscription [data-champ="conditions"]').hidden);
  await v.page.click('#f-inscription [data-aller="connexion"]');
  await v.page.click('#f-connexion [data-aller="inscription"]');
  assert.equal((await v.appels("compte_infos")).length, 2);

  await v.page.click('#f-inscription [data-lien="conditions"]');
  assert.deepEqual((await v.attendreAppel("ouvrir_lien")).args, { url: "https://vornal.fr/cgu" });
  assert.equal(await v.page.isChecked("#f-inscription [name=conditions]"), false, "le lien ne coche pas la case");
  await v.rejeter("ouvrir_lien", "Lien refusé.");
  await v.page.waitForFunction(() => document.getElementById("toast").textContent === "Lien refusé.");
  await v.page.click('#f-inscription [data-lien="confidentialite"]');
  assert.equal((await v.appels("ouvrir_lien")).length, 1, "sans adresse, rien");

  await v.page.fill("#f-inscription [name=pseudo]", " Nova ");
  await v.page.fill("#f-inscription [name=mot_de_passe]", "motdepasse ");
  await v.page.check("#f-inscription [name=conditions]");
  await envoyerFormulaire(v, "f-inscription");
  const appel = await v.attendreAppel("compte_inscrire");
  assert.deepEqual(appel.args, {
    pseudo: "Nova",
    email: "nova@exemple.fr",
    mot_de_passe: "motdepasse ",
    conditions: true,
  });
  await v.repondre("compte_inscrire", { email: "nova+confirm@exemple.fr" });
  await v.page.waitForFunction(() => !document.getElementById("f-code").hidden);
  assert.deepEqual(await message(v, "f-code"), {
    visible: true,
    info: true,
    texte: "Compte créé : le code a été envoyé à nova+confirm@exemple.fr.",
  });
  assert.equal(await v.contenu("#spam-email"), "nova+confirm@exemple.fr");
  await v.page.click("#spam-ok");
  assert.equal(await v.cache("#modale-spam"), true);
  await v.page.fill("#f-code [name=code]", "123456");
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args, {
    email: "nova@exemple.fr",
    code: "123456",
    rester: true,
  });
  await v.fermer();
});

test("disponibilité du pseudo : rien sous 3 caractères, 450 ms de calme, réponse périmée ignorée", async () => {
  const v = await ouvrir(banc);
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", {});
  await v.page.clock.runFor(30); // focus of the shown form
  const pseudo = "#f-inscription [name=pseudo]";
  const aide = () =>
    v.page.evaluate(() => {
      const a = document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ");
      return [a.textContent, a.className];
    });
  await taper(v, pseudo, "Ne");
  await v.page.clock.runFor(1000);
  assert.deepEqual(await v.appels("compte_pseudo"), []);
  await taper(v, pseudo, "b");
  await v.page.clock.runFor(200);
  await taper(v, pseudo, "u");
  await v.page.clock.runFor(449);
  assert.deepEqual(await v.appels("compte_pseudo"), []);
  await v.page.clock.runFor(2);
  assert.deepEqual(
    (await v.appels("compte_pseudo")).map((a) => a.args),
    [{ valeur: "Nebu" }],
  );
  await v.repondre("compte_pseudo", { disponible: true });
  await v.page.waitForFunction(
    () => document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ").textContent === "Disponible !",
  );
  assert.deepEqual(await aide(), ["Disponible !", "aide-champ ok"]);

  await taper(v, pseudo, "l");
  assert.deepEqual(await aide(), [
    "Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.",
    "aide-champ",
  ]);
  await v.page.clock.runFor(450);
  await taper(v, pseudo, "a"); // la réponse pour « Nebul » arrivera périmée
  await v.repondre("compte_pseudo", { disponible: false, message: "Déjà pris." });
  await v.page.clock.runFor(450);
  await v.repondre("compte_pseudo", { disponible: false, message: "Ce pseudo est déjà pris." });
  await v.page.waitForFunction(() =>
    document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ").classList.contains("erreur"),
  );
  assert.deepEqual(await aide(), ["Ce pseudo est déjà pris.", "aide-champ erreur"]);
  assert.deepEqual(
    (await v.appels("compte_pseudo")).map((a) => a.args.valeur),
    ["Nebu", "Nebul", "Nebula"],
  );
  await v.page.fill(pseudo, "Ne");
  assert.deepEqual(await aide(), [
    "Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.",
    "aide-champ",
  ]);
  await v.fermer();
});

test("œil : le mot de passe passe en clair et revient, avec son libellé", async () => {
  const v = await ouvrir(banc);
  const oeil = "#f-connexion .oeil";
  await v.page.click(oeil);
  const lire = () =>
    v.page.evaluate(() => {
      const b = document.querySelector("#f-connexion .oeil");
      return [
        document.querySelector("#f-connexion [name=mot_de_passe]").type,
        b.classList.contains("actif"),
        b.getAttribute("aria-label"),
      ];
    });
  assert.deepEqual(await lire(), ["text", true, "Masquer le mot de passe"]);
  await v.page.click(oeil);
  assert.deepEqual(await lire(), ["password", false, "Afficher le mot de passe"]);
  await v.fermer();
});

test("déconnexion : l'écran s'ouvre sur la connexion ; refusée pendant une partie, rien ne change", async () => {
  const v = await ouvrir(banc, connectee({ hors_ligne: true, connecte: true }));
  assert.equal(await v.cache("#ecran-compte"), true);
  assert.equal(await v.contenu("#statut-joueur"), "Hors ligne");
  assert.equal(
    await v.page.evaluate(() => document.getElementById("point-statut").classList.contains("en-ligne")),
    false,
  );
  assert.equal(
    await v.contenu("#param-compte-aide"),
    "Hors ligne : le serveur des comptes est injoignable. Tu peux jouer ; ton compte sera vérifié à la prochaine ouverture.",
  );
  assert.equal(
    await v.contenu("#amis-texte"),
    "La liste d'amis arrive bientôt : ce sera la même dans le launcher et en jeu.",
  );
  await v.page.click('.onglet[data-vue="parametres"]');
  await v.page.click("#param-deconnexion");
  await v.rejeter("compte_deconnecter", "Quitte la partie avant de te déconnecter.");
  await v.page.waitForFunction(() => !document.getElementById("toast").hidden);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Quitte la partie avant de te déconnecter.", info: false });
  assert.equal(await v.cache("#ecran-compte"), true);
  assert.equal(await v.contenu("#nom-joueur"), "Nebula");

  await v.page.click("#param-deconnexion");
  await v.repondre("compte_deconnecter", etatCompte());
  await v.page.waitForFunction(() => !document.getElementById("ecran-compte").hidden);
  assert.deepEqual(await formulaireVisible(v), ["f-connexion"]);
  assert.equal(await v.page.locator(".onglet.actif").getAttribute("data-vue"), "accueil");
  assert.equal(await v.cache("#reglage-compte"), true);
  assert.equal(await v.contenu("#statut-joueur"), "Non connecté");
  await v.fermer();
});

test("capture de l'inscription et de l'avis de code à 1100 × 660", async () => {
  const v = await ouvrir(banc, etatCompte(), { largeur: 1100, hauteur: 660, mouvement: "reduce" });
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "1" });
  await v.page.waitForFunction(() => !document.querySelector('#f-inscription [data-champ="conditions"]').hidden);
  await v.page.fill("#f-inscription [name=pseudo]", "Nova");
  await v.page.evaluate(() => document.fonts.ready);
  await v.capture("compte-inscription-1100x660");
  await v.page.evaluate(() => {
    ecrans.flux.email = "nova@exemple.fr";
    ecrans.montrer("code");
    ecrans.modaleSpam("");
  });
  await v.capture("compte-avis-code-1100x660");
  await v.fermer();
});
