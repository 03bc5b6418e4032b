// Files encrypted by an independent tool: our handler must open them and decrypt their objects.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/crypt/security.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// gets our environment.
extern char** environ;

using namespace qw;
using namespace qw::crypt;
using cos::Object;

namespace {

namespace fs = std::filesystem;

// The final newline belongs to the stream data, so /Length is 43 and endstream can follow
// directly. The parentheses are balanced and part of the content, not of a PDF string object.
constexpr std::string_view kContent = "BT /F1 12 Tf 20 100 Td (Hello there) Tj ET\n";
// Goes into a literal string without escaping, so it must stay free of backslashes and unbalanced
// parentheses.
constexpr std::string_view kTitle = "Secret Title";

// A small plain file with a correct cross-reference table.
std::string plain_pdf() {
    // An object's number is its index plus one. The references in these texts, and /Root and /Info
    // in the trailer, rely on this order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(kContent.size()) + " >>\nstream\n" + std::string(kContent) + "endstream",
        "<< /Title (" + std::string(kTitle) + ") /Producer (tests) >>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the header is appended, so the offset points at the object number's first
        // digit. The first object starts at 9, right after the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects: entry 0 is the head of the free list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // A classic table entry is exactly 20 bytes, counting the space and newline at its end.
        // Offset 9 gives "0000000009 00000 n " and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Runs a program with its standard output sent to `out`.
int run(std::vector<std::string> args, const std::string& out = "/dev/null") {
    // The pointers refer to the strings in args, which is a by-value parameter and so lives until
    // the child has been waited for. posix_spawnp needs the null pointer to find the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only standard output is redirected, so the program's error messages still show up in the
    // test log.
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    // Looks the program up in PATH and returns an error number directly instead of setting errno.
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status. It gives -1, which no normal exit can return,
    // so callers comparing with 0 see a failure.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A file that cannot be opened reads as an empty string, so a failure shows up in the checks that
// follow.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads objects of an uncompressed file with a classic trailer.
struct PdfFile {
    std::string bytes;

    cos::Dictionary trailer() const {
        // Takes the last trailer in the file and starts parsing just past the 7 letters of the
        // keyword. Anything but a dictionary there yields an empty one.
        const std::size_t at = bytes.rfind("trailer");
        cos::Lexer lx(cos::as_bytes(bytes), at + 7);
        auto r = cos::parse_object(lx);
        return r && r->is_dictionary() ? *r->as_dictionary() : cos::Dictionary{};
    }
    std::optional<cos::IndirectObject> object(std::uint32_t number) const {
        // The leading newline keeps a search for object 1 from matching inside "11 0 obj". Parsing
        // then starts at + 1, on the number itself. Only generation 0 is found.
        const std::string header = "\n" + std::to_string(number) + " 0 obj";
        const std::size_t at = bytes.find(header);
        if (at == std::string::npos) return std::nullopt;
        auto r = cos::parse_indirect_object(cos::as_bytes(bytes), at + 1);
        if (!r) return std::nullopt;
        return *r;
    }
    // Looks up by number and ignores the generation. It has the shape the library's resolver
    // callback needs, and a missing object gives an empty result.
    std::optional<Object> resolve(cos::ObjectId id) const {
        auto o = object(id.number);
        if (!o) return std::nullopt;
        return o->object;
    }
};

struct Fixture {
    // Becomes part of the test name and of the directory name, so it must be unique and use only
    // letters, digits and underscores.
    const char* label;
    std::vector<std::string> options;  // general options, then the encrypt block's own
    std::vector<std::string> encrypt_options;
    // The key length argument of qpdf's --encrypt option.
    const char* bits;
    // The revision that must be read back from the encryption dictionary.
    std::int64_t r;
};

// Gives each test a temporary directory holding the plain file, and lets qpdf encrypt that file
// with the parameter's options.
class EncryptedByQpdf : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        // A missing program gives a nonzero result whether the spawn itself fails or the child
        // exits with an error. Skipping here also keeps the test body from running.
        if (run({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf is not installed";
        // The process id and the label keep test processes that run side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("qw_crypt_" + std::to_string(::getpid()) + "_" + GetParam().label);
        fs::create_directories(dir_);
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before qpdf reads it.
        std::ofstream(dir_ / "plain.pdf", std::ios::binary) << plain_pdf();
    }
    void TearDown() override {
        // Passing an error code keeps a failed cleanup from throwing. This also runs after a skip,
        // when dir_ is still empty.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    PdfFile encrypt(const std::string& user, const std::string& owner) {
        const Fixture& f = GetParam();
        std::vector<std::string> args = {"qpdf"};
        args.insert(args.end(), f.options.begin(), f.options.end());
        // PdfFile finds objects by searching the text, so they must not be packed into object
        // streams. Uncompressed stream data lets the decrypted bytes be compared with kContent
        // directly.
        args.insert(args.end(), {"--object-streams=disable", "--stream-data=uncompress", "--encrypt", user, owner, f.bits});
        args.insert(args.end(), f.encrypt_options.begin(), f.encrypt_options.end());
        // The "--" closes the encryption options; what follows is the input and then the output
        // file.
        args.insert(args.end(), {"--", (dir_ / "plain.pdf").string(), (dir_ / "out.pdf").string()});
        // An ASSERT cannot be used in a function that returns a value. After a failed run the
        // caller gets whatever could be read, and its own checks stop the test.
        EXPECT_EQ(run(args), 0);
        return PdfFile{read_file(dir_ / "out.pdf")};
    }

    fs::path dir_;
};

TEST_P(EncryptedByQpdf, OpensWithEitherPasswordAndDecrypts) {
    const PdfFile file = encrypt("user pw", "owner pw");
    const cos::Dictionary trailer = file.trailer();
    const auto encrypt_ref = trailer.get_reference("Encrypt");
    ASSERT_TRUE(encrypt_ref);
    const auto encrypt_obj = file.object(encrypt_ref->number);
    ASSERT_TRUE(encrypt_obj && encrypt_obj->object.dict());
    const cos::Dictionary& encrypt = *encrypt_obj->object.dict();
    const Bytes id = file_identifier(trailer);
    ASSERT_FALSE(id.empty());
    auto resolve = [&](cos::ObjectId ref) { return file.resolve(ref); };

    const EncryptionParams params = read_encryption_params(encrypt, resolve);
    EXPECT_EQ(params.r, GetParam().r);

    auto as_user = open(params, id, "user pw");
    ASSERT_TRUE(as_user);
    EXPECT_TRUE(as_user->opened_with_user_password);
    auto as_owner = open(params, id, "owner pw");
    ASSERT_TRUE(as_owner);
    EXPECT_FALSE(as_owner->opened_with_user_password);
    // Either password must unlock the same file key; just the flag tells the two handlers apart.
    EXPECT_EQ(as_owner->file_key, as_user->file_key);

    // An empty password, a prefix of the user password and the owner password with a space added:
    // no trimming or partial match may let them in.
    for (const char* wrong : {"", "user", "owner pw "}) {
        auto r = open_encrypt_dictionary(encrypt, id, wrong, resolve);
        ASSERT_FALSE(r) << wrong;
        EXPECT_EQ(cos::to_string(r.error()), "the password is incorrect");
    }
    // No password at all is reported differently from a wrong one, even an empty one.
    auto none = open_encrypt_dictionary(encrypt, id, std::nullopt, resolve);
    ASSERT_FALSE(none);
    EXPECT_EQ(cos::to_string(none.error()), "the document is protected by a password");

    // The /Info string and the page's content stream.
    const auto info_ref = trailer.get_reference("Info");
    ASSERT_TRUE(info_ref);
    const auto info = file.object(info_ref->number);
    ASSERT_TRUE(info);
    // The object's own id goes in because the older methods derive a separate key from it. The
    // last argument true means decrypt; the test further down passes false to encrypt.
    const Object plain_info = crypt_object(info->object, *as_user, info->id, true);
    EXPECT_EQ(plain_info.dict()->get("Title")->as_string()->bytes, kTitle);

    // Walks from the root by reference, since qpdf may give the objects other numbers than the
    // plain file had.
    auto root = file.resolve(*trailer.get_reference("Root"));
    auto pages = file.resolve(*root->dict()->get_reference("Pages"));
    const auto* kid = pages->dict()->get("Kids")->as_array()->front().as_reference();
    ASSERT_TRUE(kid);
    auto page = file.resolve(*kid);
    ASSERT_TRUE(page);
    const auto contents = file.object(page->dict()->get_reference("Contents")->number);
    ASSERT_TRUE(contents && contents->object.is_stream());
    // The title was decrypted with the user's handler and this stream uses the owner's, so both
    // are tried on real data.
    const Object plain = crypt_object(contents->object, *as_owner, contents->id, true);
    auto data = plain.as_stream()->bytes();
    EXPECT_EQ(std::string(data.begin(), data.end()), kContent);
}

TEST_P(EncryptedByQpdf, EmptyUserPasswordOpensWithoutOne) {
    const PdfFile file = encrypt("", "owner pw");
    const cos::Dictionary trailer = file.trailer();
    const auto encrypt_obj = file.object(trailer.get_reference("Encrypt")->number);
    ASSERT_TRUE(encrypt_obj);
    auto resolve = [&](cos::ObjectId ref) { return file.resolve(ref); };
    // With an empty user password the file opens when none is given, and this counts as opening
    // with the user password.
    auto r = open_encrypt_dictionary(*encrypt_obj->object.dict(), file_identifier(trailer), std::nullopt, resolve);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->opened_with_user_password);
    // A wrong password that was given must fail, although the empty one would have opened the
    // file.
    auto wrong = open_encrypt_dictionary(*encrypt_obj->object.dict(), file_identifier(trailer), "nope", resolve);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(cos::to_string(wrong.error()), "the password is incorrect");
}

INSTANTIATE_TEST_SUITE_P(
    Methods, EncryptedByQpdf,
    ::testing::Values(Fixture{"rc4_40", {"--allow-weak-crypto"}, {}, "40", 2},
                      Fixture{"rc4_128", {"--allow-weak-crypto"}, {"--use-aes=n"}, "128", 3},
                      Fixture{"aes_128", {}, {"--use-aes=y"}, "128", 4},
                      Fixture{"aes_256_r5", {"--allow-weak-crypto"}, {"--force-R5"}, "256", 5},
                      Fixture{"aes_256", {}, {}, "256", 6}),
    [](const auto& info) { return std::string(info.param.label); });


// Enough of the object syntax for the objects below; strings always in hexadecimal.
std::string write(const Object& o) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (o.kind()) {
        case Object::Kind::Null: return "null";
        case Object::Kind::Boolean: return *o.as_bool() ? "true" : "false";
        case Object::Kind::Integer: return std::to_string(*o.as_integer());
        case Object::Kind::String: {
            std::string out = "<";
            // Two digits per byte, high half first: 'S' is 0x53 and becomes "53". The unsigned
            // type keeps bytes above 0x7f from giving a negative index.
            for (unsigned char c : o.as_string()->bytes) out += {kHex[c >> 4], kHex[c & 15]};
            return out + ">";
        }
        // Written as is, without # escapes, so names must contain only regular characters.
        case Object::Kind::Name: return "/" + o.as_name()->bytes;
        case Object::Kind::Array: {
            std::string out = "[";
            for (const auto& e : *o.as_array()) out += write(e) + " ";
            return out + "]";
        }
        case Object::Kind::Dictionary: {
            std::string out = "<<";
            for (const auto& e : o.as_dictionary()->entries()) out += " /" + e.key + " " + write(e.value);
            return out + " >>";
        }
        // The generation is always written as 0, which matches the object headers built in the
        // test below.
        case Object::Kind::Reference: return std::to_string(o.as_reference()->number) + " 0 R";
        // Other kinds, streams among them, come out as null; the caller writes a stream's
        // dictionary and data itself.
        default: return "null";
    }
}

struct OurMethod {
    const char* label;
    ProtectionMethod method;
    const char* shows;  // what qpdf --show-encryption prints for it
};

// Holds no state; the test makes and removes its own directory.
class ProtectedByUs : public ::testing::TestWithParam<OurMethod> {};

TEST_P(ProtectedByUs, QpdfOpensWithEitherPassword) {
    if (run({"qpdf", "--version"}) != 0) GTEST_SKIP() << "qpdf is not installed";
    const fs::path dir = fs::temp_directory_path() / ("qw_crypt_us_" + std::to_string(::getpid()) + GetParam().label);
    fs::create_directories(dir);

    ProtectionSettings s;
    // A fixed seed (5, 18, 31 and so on) in place of a random one.
    for (std::size_t i = 0; i < s.seed.size(); ++i) s.seed[i] = static_cast<std::uint8_t>(i * 13 + 5);
    s.user_password = "user pw";
    s.owner_password = "owner pw";
    s.permissions = 0;
    s.method = GetParam().method;
    // Must come before setup, which needs the identifier's key input. The matching new_id goes
    // into the trailer below, or qpdf would derive other keys.
    const auto ident = identifier_for_protection(cos::Dictionary{}, s.seed);
    const SecurityHandler h = setup(s, ident.key_input);

    cos::Stream content{cos::Dictionary{}, cos::make_shared_bytes(cos::as_bytes(kContent))};
    // As in plain_pdf, position plus one is the object number. The encryption dictionary comes
    // last, as object 6.
    std::vector<Object> objects = {
        Object(cos::Dictionary{{"Type", Object::name("Catalog")}, {"Pages", Object(cos::ObjectId{2, 0})}}),
        Object(cos::Dictionary{{"Type", Object::name("Pages")},
                               {"Kids", Object(cos::Array{Object(cos::ObjectId{3, 0})})},
                               {"Count", Object(1)}}),
        Object(cos::Dictionary{{"Type", Object::name("Page")},
                               {"Parent", Object(cos::ObjectId{2, 0})},
                               {"MediaBox", Object(cos::Array{Object(0), Object(0), Object(200), Object(200)})},
                               {"Contents", Object(cos::ObjectId{4, 0})}}),
        Object(content),
        Object(cos::Dictionary{{"Title", Object::string(kTitle)}}),
        Object(make_encrypt_dictionary(h)),
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::uint32_t n = 1; n <= objects.size(); ++n) {
        offsets.push_back(pdf.size());
        // The encryption dictionary stays plain, because a reader needs it before it has a key.
        // The id passed for the others must equal the number written in the header, as keys can
        // depend on it.
        Object o = n == 6 ? objects[n - 1] : crypt_object(objects[n - 1], h, {n, 0}, false);
        pdf += std::to_string(n) + " 0 obj\n";
        if (auto st = o.as_stream()) {
            auto data = st->bytes();
            cos::Dictionary d = st->dict;
            // Set after encryption because the data may have grown: with AES, 43 bytes are padded
            // to 48 and a 16-byte IV is added, giving 64.
            d.set("Length", Object(static_cast<std::int64_t>(data.size())));
            pdf += write(Object(d)) + "\nstream\n" + std::string(data.begin(), data.end()) + "\nendstream";
        } else {
            pdf += write(o);
        }
        pdf += "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Seven entries: the free list head and the six objects. The count and /Size below are fixed,
    // so a new object means changing both.
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID " + write(*ident.new_id) + " >>\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(dir / "ours.pdf", std::ios::binary) << pdf;

    for (const char* pw : {"user pw", "owner pw"}) {
        const std::string arg = std::string("--password=") + pw;
        EXPECT_EQ(run({"qpdf", "--check", arg, (dir / "ours.pdf").string()}), 0) << pw;
        EXPECT_EQ(run({"qpdf", "--show-encryption", arg, (dir / "ours.pdf").string()}, (dir / "enc.txt").string()), 0);
        const std::string shown = read_file(dir / "enc.txt");
        EXPECT_NE(shown.find(GetParam().shows), std::string::npos) << shown;
        // With no permission granted, -3904 is 0xfffff0c0: the permission bits 3 to 6 and 9 to 12
        // are clear, while the reserved bits 7, 8 and 13 upwards are set.
        EXPECT_NE(shown.find("P = -3904"), std::string::npos) << shown;
        // Writes an unencrypted, uncompressed copy, so the title and the content can be found as
        // plain text.
        EXPECT_EQ(run({"qpdf", arg, "--decrypt", "--qdf", "--object-streams=disable", (dir / "ours.pdf").string(),
                       (dir / "plain.pdf").string()}),
                  0);
        const std::string plain = read_file(dir / "plain.pdf");
        EXPECT_NE(plain.find(std::string(kTitle)), std::string::npos);
        EXPECT_NE(plain.find(std::string(kContent)), std::string::npos);
    }
    EXPECT_NE(run({"qpdf", "--check", "--password=wrong", (dir / "ours.pdf").string()}), 0);
    // The checks after the directory is made are all EXPECTs, so a failed one does not skip this
    // cleanup.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Methods, ProtectedByUs,
                         ::testing::Values(OurMethod{"rc4_40", ProtectionMethod::Rc4_40, "R = 2"},
                                           OurMethod{"rc4_128", ProtectionMethod::Rc4_128, "R = 3"},
                                           OurMethod{"aes_128", ProtectionMethod::Aes128, "R = 4"},
                                           OurMethod{"aes_256", ProtectionMethod::Aes256, "R = 6"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
