// The bench itself: a page that logs an error, throws, or whose font does not
// load fails when it closes, so no page test has to check it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc } from "./banc.mjs";

const banc = Banc.duFichier();

test("une erreur de console ou une exception non rattrapée fait échouer la fermeture de la page", async () => {
  for (const [provoquer, attendu] of [
    [() => console.error("panne voulue"), /erreur : panne voulue/],
    [
      () => {
        document.body.addEventListener("panne", () => {
          throw new Error("panne voulue");
        });
        document.body.dispatchEvent(new Event("panne")); // reported, not thrown back
      },
      /erreur : Error: panne voulue/,
    ],
  ]) {
    const v = await banc.page();
    await v.page.evaluate(provoquer);
    await assert.rejects(v.fermer(), attendu);
  }
});

test("une police absente ou illisible fait échouer la fermeture de la page", async () => {
  for (const [reponse, attendu] of [
    [{ status: 404 }, /police : Barlow 400 normal/],
    [{ status: 200, contentType: "font/woff2", body: "pas une police" }, /police : Barlow 400 normal/],
  ]) {
    const v = await banc.page();
    await v.contexte.route("**/fonts/Barlow-400-normal-latin.woff2", (r) => r.fulfill(reponse));
    await v.page.reload(); // a routed context loads without its cache
    await assert.rejects(v.fermer(), attendu);
  }
});
