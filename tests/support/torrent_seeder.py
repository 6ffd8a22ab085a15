#!/usr/bin/python3
"""A BitTorrent seeder for tests, on 127.0.0.1 only: DHT, peer discovery and port mapping off.

    torrent_seeder.py TORRENT CONTENT_PARENT [--rate BYTES_PER_S] [--connect HOST:PORT]... [--utp]
    torrent_seeder.py --infohash TORRENT

Prints "ready PORT INFOHASH" once the content is checked and the listener is up, then seeds until it is
stopped. With --connect it also connects to those peers itself (and again whenever they drop); with --utp
it dials them over uTP only.
"""
import sys
import time

import libtorrent as lt


def main():
    args = sys.argv[1:]
    if args[0] == "--infohash":
        print(str(lt.torrent_info(args[1]).info_hashes().v1), flush=True)
        return
    torrent, parent = args[0], args[1]
    rate = 0
    connect = []
    utp = False
    i = 2
    while i < len(args):
        if args[i] == "--rate":
            rate = int(args[i + 1])
            i += 2
        elif args[i] == "--connect":
            host, port = args[i + 1].rsplit(":", 1)
            connect.append((host.strip("[]"), int(port)))
            i += 2
        elif args[i] == "--utp":
            utp = True
            i += 1
        else:
            raise SystemExit("unknown argument " + args[i])
    session = lt.session({
        "listen_interfaces": "127.0.0.1:0",
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "allow_multiple_connections_per_ip": True,
        "upload_rate_limit": rate,
        "ignore_limits_on_local_network": False,
        # TCP, as aria2c and every other client here: uTP on loopback is a test of uTP, not of the peers.
        "enable_outgoing_utp": utp,
        "enable_outgoing_tcp": not utp,
        "enable_incoming_utp": False,
        "alert_mask": lt.alert.category_t.status_notification | lt.alert.category_t.error_notification,
    })
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = parent
    params.flags &= ~lt.torrent_flags.auto_managed
    params.flags &= ~lt.torrent_flags.paused
    handle = session.add_torrent(params)
    while True:
        status = handle.status()
        if status.is_seeding and session.listen_port() != 0:
            break
        if status.errc.value() != 0:
            raise SystemExit("seeder: " + status.errc.message())
        time.sleep(0.05)
    print("ready", session.listen_port(), str(params.ti.info_hashes().v1), flush=True)
    while True:
        if connect:
            peers = {(p.ip[0], p.ip[1]) for p in handle.get_peer_info()}
            for peer in connect:
                if peer not in peers:
                    handle.connect_peer(peer)
        session.pop_alerts()
        time.sleep(0.5)


if __name__ == "__main__":
    main()
