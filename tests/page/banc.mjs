// Test bench of the page: the real ui/ files served on 127.0.0.1, Debian's
// Chromium driven by playwright-core, and a double of the shell's script
// object that records every command and lets the test answer it.
import { before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const ici = path.dirname(fileURLToPath(import.meta.url));
export const racineUi = path.resolve(ici, "../../ui");
export const dossierSortie = process.env.VORNAL_SORTIE_PAGE || path.resolve(ici, "../../build/tests/page");
// The launcher's version, as CMakeLists.txt's project() gives it to the build.
export const versionLanceur = (await readFile(path.resolve(ici, "../../CMakeLists.txt"), "utf8")).match(
  /project\(vornal VERSION ([0-9.]+)/,
)[1];

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".mp4": "video/mp4",
  ".woff2": "font/woff2",
};

// The shell's policy, so that an inline script or handler would fail here too.
const POLITIQUE =
  "default-src 'self'; img-src 'self' data:; media-src 'self'; " +
  "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self'";

function demarrerServeur() {
  const serveur = createServer(async (req, res) => {
    const chemin = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    if (chemin === "/favicon.ico") {
      res.writeHead(204).end(); // asked by the browser itself
      return;
    }
    const fichier = path.resolve(racineUi, "." + (chemin === "/" ? "/index.html" : chemin));
    if (!fichier.startsWith(racineUi + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const octets = await readFile(fichier);
      res.writeHead(200, {
        "Content-Type": TYPES[path.extname(fichier)] || "application/octet-stream",
        "Content-Security-Policy": POLITIQUE,
      });
      res.end(octets);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resoudre) => serveur.listen(0, "127.0.0.1", () => resoudre(serveur)));
}

// Runs in the page before its modules (app.js, which imports compte.js).
// Each command call stays pending until the test answers it, unless a
// scripted answer is queued for its name.
function doubleCoquille(scripts) {
  const appels = [];
  const ecouteurs = new Map();
  const reponses = new Map(Object.entries(scripts || {}));
  const fenetre = [];
  function appliquer(appel, r) {
    if ("erreur" in r) appel.rejeter(r.erreur);
    else appel.resoudre(r.valeur === undefined ? null : r.valeur);
  }
  function invoke(nom, args) {
    const appel = { nom, args: JSON.parse(JSON.stringify(args === undefined ? null : args)), etat: "attente" };
    appels.push(appel);
    return new Promise((resoudre, rejeter) => {
      appel.resoudre = (v) => {
        appel.etat = "resolu";
        resoudre(v);
      };
      appel.rejeter = (e) => {
        appel.etat = "rejete";
        rejeter(e);
      };
      const file = reponses.get(nom);
      if (file && file.length) appliquer(appel, file.length > 1 ? file.shift() : file[0]);
    });
  }
  async function listen(evenement, gestionnaire) {
    if (!ecouteurs.has(evenement)) ecouteurs.set(evenement, []);
    ecouteurs.get(evenement).push(gestionnaire);
    return () => {};
  }
  window.__double = {
    appels,
    fenetre,
    ecouteurs: () => [...ecouteurs.keys()],
    scripter(nom, liste) {
      reponses.set(nom, liste);
    },
    repondre(nom, r) {
      const appel = appels.find((a) => a.nom === nom && a.etat === "attente");
      if (!appel) throw new Error("aucun appel en attente de " + nom);
      appliquer(appel, r);
    },
    emettre(evenement, payload) {
      for (const g of ecouteurs.get(evenement) || []) g({ event: evenement, payload });
    },
  };
  Object.defineProperty(window, "coquille", {
    value: Object.freeze({
      invoke,
      listen,
      fenetre: Object.freeze({
        minimize: async () => {
          fenetre.push("minimize");
        },
        close: async () => {
          fenetre.push("close");
        },
      }),
    }),
  });
}

export const DRAPEAUX = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The fake clock's instant when a page opens. Time stands still in every page
// until its test moves the clock (page.clock.runFor), so no toast, countdown
// or delayed focus runs out because the machine is slow.
export const DEBUT = new Date("2026-03-01T10:00:00Z");

// Bound of one wait on the page: generous, a loaded machine is slow.
const ATTENTE = 60_000;

export class Banc {
  // The bench of one test file: the server and the browser start before its
  // first test and stop after its last; each test's pages are checked and
  // closed when it ends, even the ones it left open.
  static duFichier() {
    const b = new Banc();
    before(() => b.ouvrir());
    afterEach(() => b.fermerPages());
    after(() => b.fermer());
    return b;
  }

  constructor() {
    this.ouvertes = new Set();
  }

  async ouvrir() {
    this.serveur = await demarrerServeur();
    this.adresse = "http://127.0.0.1:" + this.serveur.address().port + "/index.html";
    // playwright-core hands the browser a fresh temporary --user-data-dir
    this.navigateur = await chromium.launch({ executablePath: "/usr/bin/chromium", args: DRAPEAUX });
  }

  // Closes every page still open, each checked; reports them all.
  async fermerPages() {
    const refus = [];
    for (const v of [...this.ouvertes]) await v.fermer().catch((e) => refus.push(e));
    if (refus.length) throw refus.length === 1 ? refus[0] : new AggregateError(refus, refus.map(String).join("\n"));
  }

  async fermer() {
    for (const v of this.ouvertes) await v.contexte.close().catch(() => {});
    await this.navigateur?.close().catch(() => {});
    await new Promise((r) => (this.serveur ? this.serveur.close(r) : r()));
  }

  // A fresh context per page: its own local storage and its own clock.
  async page({ scripts = {}, largeur = 1366, hauteur = 800, stockage = null, mouvement } = {}) {
    const contexte = await this.navigateur.newContext({
      viewport: { width: largeur, height: hauteur },
      locale: "fr-FR",
      reducedMotion: mouvement || "no-preference",
    });
    contexte.setDefaultTimeout(ATTENTE);
    // Set before the first document: every document of the context starts
    // at DEBUT with its clock paused.
    await contexte.clock.install({ time: DEBUT });
    await contexte.clock.pauseAt(DEBUT);
    const page = await contexte.newPage();
    const v = new Vue(page, contexte, this);
    this.ouvertes.add(v);
    page.on("pageerror", (e) => v.erreurs.push(String(e)));
    page.on("console", (m) => {
      if (m.type() === "error") v.erreurs.push(m.text());
    });
    if (stockage) {
      await page.addInitScript((entrees) => {
        if (entrees === "indisponible") {
          Object.defineProperty(window, "localStorage", {
            get() {
              throw new Error("stockage refusé");
            },
          });
          return;
        }
        for (const [k, v] of Object.entries(entrees)) localStorage.setItem(k, v);
      }, stockage);
    }
    await page.addInitScript(doubleCoquille, scripts);
    await page.goto(this.adresse);
    await exposerModules(page);
    return v;
  }
}

// The page's modules, as the tests reach into them: `app` (app.js) and
// `ecrans` (compte.js), the very instances the page runs.
function exposerModules(page) {
  return page.evaluate(async () => {
    const [app, ecrans] = await Promise.all([import("./app.js"), import("./compte.js")]);
    Object.assign(window, { app, ecrans });
  });
}

// What a page's fonts became: each face that failed, and each font the shown
// text asks for whose faces do not load. Families the page does not declare
// (a system monospace) are the system's business.
async function policesRatees(page) {
  await page.evaluate(() => document.body.getBoundingClientRect()); // lays out, which starts the loads
  await page.waitForFunction(() => document.fonts.status === "loaded");
  return page.evaluate(async () => {
    const nu = (famille) => famille.trim().replace(/^["']|["']$/g, "");
    const faces = [...document.fonts];
    const declarees = new Set(faces.map((f) => nu(f.family)));
    const ratees = faces.filter((f) => f.status === "error").map((f) => `${nu(f.family)} ${f.weight} ${f.style}`);
    const textes = new Map();
    const marcheur = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = marcheur.nextNode(); n; n = marcheur.nextNode()) {
      const e = n.parentElement;
      if (!n.data.trim() || !e.getClientRects().length) continue;
      const s = getComputedStyle(e);
      const famille = nu(s.fontFamily.split(",")[0]);
      if (!declarees.has(famille)) continue;
      const police = `${s.fontStyle} ${s.fontWeight} 16px "${famille}"`;
      textes.set(police, (textes.get(police) || "") + n.data);
    }
    for (const [police, texte] of textes) {
      try {
        const chargees = await document.fonts.load(police, texte);
        for (const f of chargees) if (f.status !== "loaded") ratees.push(police + " : " + f.status);
      } catch (e) {
        ratees.push(police + " : " + e);
      }
    }
    return [...new Set(ratees)];
  });
}

// Opens the page and answers its first two commands, then waits for the
// check's decision.
export async function demarrer(banc, options, init, verif) {
  const v = await banc.page(options);
  await v.repondre("etat_initial", init);
  await v.repondre("verifier", verif);
  await v.page.waitForFunction(() => app.etat !== "verification", null, { polling: 10 });
  return v;
}

export class Vue {
  constructor(page, contexte, banc) {
    this.page = page;
    this.contexte = contexte;
    this.banc = banc;
    this.erreurs = []; // console errors and uncaught exceptions, in order
  }

  // Closes the page; fails when it logged an error or a font did not load.
  async fermer() {
    if (!this.banc.ouvertes.delete(this)) return;
    let polices;
    try {
      polices = await policesRatees(this.page);
    } catch (e) {
      polices = ["polices illisibles : " + e.message];
    }
    await this.contexte.close();
    const problemes = [...this.erreurs.map((e) => "erreur : " + e), ...polices.map((p) => "police : " + p)];
    assert.ok(!problemes.length, "page fermée avec des problèmes :\n  " + problemes.join("\n  "));
  }

  appels(nom) {
    return this.page.evaluate(
      (n) =>
        window.__double.appels
          .filter((a) => n === undefined || a.nom === n)
          .map(({ nom, args, etat }) => ({ nom, args, etat })),
      nom,
    );
  }

  noms() {
    return this.page.evaluate(() => window.__double.appels.map((a) => a.nom));
  }

  // Waits for the n-th call of a command (counting from 1).
  async attendreAppel(nom, n = 1) {
    await this.page.waitForFunction(
      ([x, k]) => window.__double.appels.filter((a) => a.nom === x).length >= k,
      [nom, n],
      { polling: 10 },
    );
    const liste = await this.appels(nom);
    return liste[n - 1];
  }

  // Answers the oldest pending call of a command, once it has come.
  async repondre(nom, valeur) {
    await this.page.waitForFunction(
      (x) => window.__double.appels.some((a) => a.nom === x && a.etat === "attente"),
      nom,
      { polling: 10 },
    );
    await this.page.evaluate(([x, v]) => window.__double.repondre(x, { valeur: v }), [nom, valeur]);
  }

  async rejeter(nom, erreur) {
    await this.page.waitForFunction(
      (x) => window.__double.appels.some((a) => a.nom === x && a.etat === "attente"),
      nom,
      { polling: 10 },
    );
    await this.page.evaluate(([x, e]) => window.__double.repondre(x, { erreur: e }), [nom, erreur]);
  }

  scripter(nom, ...reponses) {
    return this.page.evaluate(([x, r]) => window.__double.scripter(x, r), [nom, reponses]);
  }

  emettre(evenement, payload) {
    return this.page.evaluate(([e, p]) => window.__double.emettre(e, p), [evenement, payload]);
  }

  fenetre() {
    return this.page.evaluate(() => [...window.__double.fenetre]);
  }

  texte(selecteur) {
    return this.page.locator(selecteur).innerText();
  }

  contenu(selecteur) {
    return this.page.locator(selecteur).evaluate((e) => e.textContent);
  }

  cache(selecteur) {
    return this.page.locator(selecteur).evaluate((e) => e.hidden);
  }

  // The main button as the player sees it.
  bouton() {
    return this.page.evaluate(() => {
      const b = document.getElementById("bouton-principal");
      return {
        etat: app.etat,
        libelle: document.getElementById("libelle").textContent,
        classes: b.className,
        actif: !b.disabled,
        detail: document.getElementById("detail").textContent,
        jauge: !document.getElementById("jauge").hidden,
        remplissage: document.getElementById("remplissage").style.width,
        pause: !document.getElementById("lien-annuler").hidden,
      };
    });
  }

  // Waits until the main button is in a state, then returns its look.
  async attendreEtat(nom) {
    await this.page.waitForFunction((x) => app.etat === x, nom, { polling: 10 });
    return this.bouton();
  }

  toast() {
    return this.page.evaluate(() => {
      const t = document.getElementById("toast");
      return { visible: !t.hidden, texte: t.textContent, info: t.classList.contains("info") };
    });
  }

  async capture(nom) {
    await mkdir(dossierSortie, { recursive: true });
    await this.page.screenshot({ path: path.join(dossierSortie, nom + ".png") });
  }
}

// Backend values shaped as the real commands return them.
export const etatInitial = (champs = {}) => ({
  version_lanceur: versionLanceur,
  dossier: "/home/joueur/Vornal",
  dossier_defaut: "/home/joueur/Vornal",
  installe: true,
  build_local: 41,
  patch_local: "1.4",
  notes_vues: 41,
  joueur: null,
  en_jeu: false,
  installation_en_cours: false,
  ...champs,
});

export const nonInstalle = (champs = {}) =>
  etatInitial({
    dossier: null,
    installe: false,
    build_local: 0,
    patch_local: "",
    notes_vues: 0,
    ...champs,
  });

export const verification = (champs = {}) => ({
  en_ligne: true,
  erreur: null,
  build_distant: 41,
  publie: "2026-02-27",
  notes: [],
  a_telecharger: 0,
  fichiers_a_telecharger: 0,
  taille_totale: 2_345_678_901,
  maj_lanceur: null,
  comptes: false,
  ...champs,
});

export const horsLigne = (erreur = "Impossible de joindre le serveur de mises à jour.") =>
  verification({
    en_ligne: false,
    erreur,
    build_distant: 0,
    publie: "",
    taille_totale: 0,
  });

export const note = (champs = {}) => ({
  build: 42,
  patch: "1.5",
  date: "1er mars 2026",
  titre: "Tempête de sable",
  resume: "Une nouvelle zone et des armes revues.",
  sections: [],
  points: [],
  ...champs,
});

export const etatCompte = (champs = {}) => ({
  actif: true,
  connecte: false,
  hors_ligne: false,
  compte: null,
  message: null,
  ...champs,
});

export const joueuse = { id: "c-1", pseudo: "Nebula", email: "nebula@exemple.fr", role: "joueur" };

export const progres = (champs) => ({
  phase: "telechargement",
  fait: 0,
  total: 0,
  vitesse: 0,
  fichiers_faits: 0,
  fichiers_total: 0,
  ...champs,
});
