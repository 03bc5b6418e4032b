// Keys made once per test program by the independent openssl tool.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tool.hpp"

namespace qw::sign::test {

struct OpensslKey {
    std::string pem;   // private key file (PEM)
    Bytes pkcs8;       // PKCS #8 DER
    Bytes spki;        // public key DER as openssl writes it
};

class OpensslKeys {
public:
    // kind: "rsa1024", "rsa2048", "rsa3072", "rsa4096", "p256", "p384", "p521"
    const OpensslKey& get(const std::string& kind) {
        auto it = keys_.find(kind);
        if (it != keys_.end()) return it->second;
        std::string opts;
        if (kind.starts_with("rsa")) opts = "-algorithm RSA -pkeyopt rsa_keygen_bits:" + kind.substr(3);
        else opts = "-algorithm EC -pkeyopt ec_paramgen_curve:P-" + kind.substr(1);
        OpensslKey k;
        k.pem = dir_.file(kind + ".pem");
        run("openssl genpkey " + opts + " -out " + k.pem);
        run("openssl pkcs8 -topk8 -nocrypt -in " + k.pem + " -outform DER -out " + dir_.file(kind + ".p8"));
        run("openssl pkey -in " + k.pem + " -pubout -outform DER -out " + dir_.file(kind + ".spki"));
        k.pkcs8 = read_file(dir_.file(kind + ".p8"));
        k.spki = read_file(dir_.file(kind + ".spki"));
        return keys_.emplace(kind, std::move(k)).first->second;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

    static OpensslKeys& shared() {
        static OpensslKeys keys;
        return keys;
    }

private:
    ScratchDir dir_;
    std::map<std::string, OpensslKey> keys_;
};

}  // namespace qw::sign::test
