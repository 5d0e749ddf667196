"""Start-up shared by the test servers: --certificat/--cle for TLS, a socket
on 127.0.0.1 (port 0 for an ephemeral one), the port alone on the first line
of stdout (the C++ helpers read it), then serving until killed."""

import ssl


def options_tls(parser):
    parser.add_argument("--certificat")
    parser.add_argument("--cle")


def contexte_tls(options):
    """The server context of --certificat/--cle, None without a certificate."""
    if not options.certificat:
        return None
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(options.certificat, options.cle)
    return contexte


def ouvrir(classe, gestionnaire, port=0):
    serveur = classe(("127.0.0.1", port), gestionnaire)
    serveur.daemon_threads = True
    return serveur


def servir(serveur, contexte=None, poll_interval=0.5):
    """Wraps the listening socket when contexte is given, announces the port
    and serves until interrupted."""
    if contexte is not None:
        serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
    print(serveur.server_address[1], flush=True)
    try:
        serveur.serve_forever(poll_interval=poll_interval)
    except KeyboardInterrupt:
        pass
    finally:
        serveur.server_close()
