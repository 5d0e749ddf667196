/*
 * Performs one control request with libcurl and returns the response body as collected. A transfer
 * error and an HTTP status of 400 or more are recorded as non-fatal gtest failures, so the caller
 * still gets whatever body came back.
 */
#include "outils/controle_http.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

namespace vornal::test {

namespace {

// libcurl write callback: appends each chunk to the std::string given as WRITEDATA. It returns the
// full count, since any other count makes curl abort the transfer.
std::size_t recevoir(char* octets, std::size_t taille, std::size_t nombre, void* sortie) {
  static_cast<std::string*>(sortie)->append(octets, taille * nombre);
  return taille * nombre;
}

}  // namespace

std::string requete_controle(const std::string& methode, const std::string& url,
                             const std::string& corps) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  std::string reponse;
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, methode.c_str());
  if (methode == "POST") {
    // POSTFIELDS is not copied by curl, which works because `corps` outlives curl_easy_perform.
    // The explicit size also lets the body contain null bytes.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, corps.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(corps.size()));
  }
  // "*" bypasses any proxy from the environment, so loopback requests go straight to the server.
  curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &recevoir);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &reponse);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 20L);
  const CURLcode code = curl_easy_perform(c.get());
  EXPECT_EQ(code, CURLE_OK) << "controle du serveur : " << curl_easy_strerror(code);
  // A double that refuses a fault it does not know says so here: the test
  // would otherwise run without it.
  long statut = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &statut);
  // The status is only checked after a successful transfer; otherwise `statut` may still be 0.
  if (code == CURLE_OK) {
    EXPECT_LT(statut, 400) << "controle du serveur refuse (" << methode << " " << url
                           << ") : " << reponse;
  }
  return reponse;
}

}  // namespace vornal::test
