#include "kestrel/text/web_url.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::text {
namespace {

using namespace std::string_view_literals;

constexpr const char* kFails = nullptr;

struct Case {
  std::string_view input;  // may hold NUL characters
  const char* href;        // kFails when parsing fails
};

// Expected values are what Node.js 20's `new URL(input).href` gives, except for the cases
// with a comment: there the URL Standard has changed since (and Chrome and Firefox follow
// it), or the host lies outside the supported set of international domain names.

const Case kNormalisesCases[] = {
    {"HTTP://Example.COM:80/a/./b/../c?x=1#y", "http://example.com/a/c?x=1#y"},
    {"https://example.com", "https://example.com/"},
    {"https://EXAMPLE.com/../x", "https://example.com/x"},
    {"https://example.com/././foo", "https://example.com/foo"},
    {"https://example.org//", "https://example.org//"},
    {"https://////example.com///", "https://example.com///"},
    {"https:example.org", "https://example.org/"},
    {"http:/example.com/", "http://example.com/"},
    {"HtTpS://a.b/C/D", "https://a.b/C/D"},
    {"http://a/b/c/./../../g", "http://a/g"},
    {"http://a/b/c/.", "http://a/b/c/"},
    {"http://a/b/c/..", "http://a/b/"},
    {"http://a/%2e/b", "http://a/b"},
    {"http://a/%2E%2e/b", "http://a/b"},
    {"http://a/b/.%2E", "http://a/"},
    {"http://a/b/%2e%2e/c", "http://a/c"},
    {"http://a/..%2f/c", "http://a/..%2f/c"},
    {"http://a/b/...", "http://a/b/..."},
    {"http://a/./", "http://a/"},
    {"http://a/..", "http://a/"},
    {"http://example.com.", "http://example.com./"},
    {"http://example.com:/", "http://example.com/"},
    {"http://a:0/", "http://a:0/"},
    {"https://a:443/", "https://a/"},
    {"https://a:80/", "https://a:80/"},
    {"ws://a:80/", "ws://a/"},
    {"wss://a:443/x", "wss://a/x"},
    {"ftp://a:21/", "ftp://a/"},
    {"ftp://a:22/", "ftp://a:22/"},
    {"http://a:0000000000080/", "http://a/"},
    {"http://a:65535/", "http://a:65535/"},
    {"http://a/?", "http://a/?"},
    {"http://a/#", "http://a/#"},
    {"http://a?b", "http://a/?b"},
    {"http://a#b", "http://a/#b"},
    {"http://a/b?c#d?e#f", "http://a/b?c#d?e#f"},
    {"http://a.b:8080", "http://a.b:8080/"},
};

const Case kWhitespaceCases[] = {
    {" http://a/ ", "http://a/"},
    {"\000\037 http://a/b \037\000"sv, "http://a/b"},
    {"\011http://a\012.b/\015c", "http://a.b/c"},
    {"http://a/b c", "http://a/b%20c"},
    {"ht\011tp://x/", "http://x/"},
    {"http://a/\177", "http://a/%7F"},
    {"http://a/?\001#\002", "http://a/?%01#"},
};

const Case kSlashesCases[] = {
    {"http:\\\\a\\b\\c", "http://a/b/c"}, {"http:\\/a/b", "http://a/b"},
    {"https:///a/b", "https://a/b"},      {"http:a/b", "http://a/b"},
    {"http:\\\\\\a", "http://a/"},        {"ws:\\\\a\\..\\b", "ws://a/b"},
    {"sc:\\\\a\\b", "sc:\\\\a\\b"},
};

const Case kUserinfoCases[] = {
    {"http://user:pass@host/", "http://user:pass@host/"},
    {"http://user@host/", "http://user@host/"},
    {"http://:pass@host/", "http://:pass@host/"},
    {"http://@host/", "http://host/"},
    {"http://:@host/", "http://host/"},
    {"http://a:b:c@host/", "http://a:b%3Ac@host/"},
    {"http://a@b@host/", "http://a%40b@host/"},
    {"http://us er:p@ss@host/", "http://us%20er:p%40ss@host/"},
    {"http://\u00fc:\u00e9@host/", "http://%C3%BC:%C3%A9@host/"},
    {"http://a%40b:c%3Ad@host/", "http://a%40b:c%3Ad@host/"},
    {"http://;=[]^|/`{}<>:x@host/", kFails},
    {"http://user@host:8080/", "http://user@host:8080/"},
    {"http://user@/", kFails},
    {"http://user:pass@/x", kFails},
    {"http://a\\b@host/", "http://a/b@host/"},
    {"sc://a\\b@host/", "sc://a%5Cb@host/"},
};

const Case kPortsCases[] = {
    {"http://a:99999/", kFails}, {"http://a:65536/", kFails},
    {"http://a:-1/", kFails},    {"http://a:8x/", kFails},
    {"http://a: 80/", kFails},   {"http://:80/", kFails},
    {"http://a:80:81/", kFails}, {"sc://a:1/", "sc://a:1/"},
    {"sc://:1/", kFails},        {"http://[::1]:8080/", "http://[::1]:8080/"},
    {"http://a:+1/", kFails},
};

const Case kIpv4Cases[] = {
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://127.0.0.1/", "http://127.0.0.1/"},
    {"http://127.1/", "http://127.0.0.1/"},
    {"http://2130706433/", "http://127.0.0.1/"},
    {"http://0x7F000001/", "http://127.0.0.1/"},
    {"http://0177.0.0.1/", "http://127.0.0.1/"},
    {"http://0x7f.0x0.0x0.0x1/", "http://127.0.0.1/"},
    {"http://1.2.3.4./", "http://1.2.3.4/"},
    {"http://0/", "http://0.0.0.0/"},
    {"http://0x/", "http://0.0.0.0/"},
    {"http://0x.0x.0/", "http://0.0.0.0/"},
    {"http://00000000000000000000000001/", "http://0.0.0.1/"},
    {"http://4294967295/", "http://255.255.255.255/"},
    {"http://4294967296/", kFails},
    {"http://256.0.0.1/", kFails},
    {"http://1.2.3.256/", kFails},
    {"http://1.2.65536/", kFails},
    {"http://1.16777216/", kFails},
    {"http://1.2.3.4.5/", kFails},
    {"http://1.2.3.4.5.a/", "http://1.2.3.4.5.a/"},
    {"http://09/", kFails},
    {"http://08.1/", kFails},
    {"http://1..2/", kFails},
    {"http://.1/", kFails},
    {"http://a.1/", kFails},
    {"http://1.a/", "http://1.a/"},
    {"http://0xg/", "http://0xg/"},
    {"http://a.0x/", kFails},
    {"http://1.2.3.09/", kFails},
    {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
    {"http://\uff10x7f.1/", "http://127.0.0.1/"},
    {"http://1.2.3.4.././", "http://1.2.3.4../"},
    {"sc://1.2.3.4/", "sc://1.2.3.4/"},
    {"sc://0x7f.1/", "sc://0x7f.1/"},
};

const Case kIpv6Cases[] = {
    {"http://[0:0::1]/", "http://[::1]/"},
    {"http://[::1]/", "http://[::1]/"},
    {"http://[::]/", "http://[::]/"},
    {"http://[1:0:0:0:0:0:0:0]/", "http://[1::]/"},
    {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
    {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
    {"http://[1:2::7:8]/", "http://[1:2::7:8]/"},
    {"http://[FFFF::ABCD]/", "http://[ffff::abcd]/"},
    {"http://[0001:0002::000a]/", "http://[1:2::a]/"},
    {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
    {"http://[::1.2.3.4]/", "http://[::102:304]/"},
    {"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
    {"http://[::127.0.0.1]:80/", "http://[::7f00:1]/"},
    {"http://[1::2::3]/", kFails},
    {"http://[1:2:3:4:5:6:7:8:9]/", kFails},
    {"http://[1:2:3:4:5:6:7]/", kFails},
    {"http://[12345::]/", kFails},
    {"http://[:1]/", kFails},
    {"http://[1:]/", kFails},
    {"http://[::1.2.3]/", kFails},
    {"http://[::1.2.3.4.5]/", kFails},
    {"http://[::01.2.3.4]/", kFails},
    {"http://[::256.0.0.1]/", kFails},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", kFails},
    {"http://[::1%25eth0]/", kFails},
    {"http://[1.2.3.4]/", kFails},
    {"http://[::1/", kFails},
    {"http://[::1]x/", kFails},
    {"http://[www.example.com]/", kFails},
    {"http://[]/", kFails},
    {"sc://[::1]/", "sc://[::1]/"},
    {"sc://[1::2::3]/", kFails},
    {"http://[0:0:1:0:0:1:0:0]/", "http://[::1:0:0:1:0:0]/"},
    {"http://[::1:0:0:0:0]/", "http://[0:0:0:1::]/"},
};

const Case kHostsCases[] = {
    {"http://exa mple.com", kFails},
    {"http://a<b/", kFails},
    {"http://a>b/", kFails},
    {"http://a^b/", kFails},
    {"http://a|b/", kFails},
    {"http://a%b/", kFails},
    {"http://a%25b/", kFails},
    {"http://a%41b/", "http://aab/"},
    {"http://%65xample.com/", "http://example.com/"},
    {"http://ex%2577.com/", kFails},
    {"http://a%00b/", kFails},
    {"http://a\177b/", kFails},
    {"http://a\001b/", kFails},
    {"http://a%7Fb/", kFails},
    {"http://a%20b/", kFails},
    {"http://a*b!$&'()+,;=_~-/", "http://a*b!$&'()+,;=_~-/"},
    {"http://a\"b/", "http://a\"b/"},
    {"http://a`b/", "http://a`b/"},
    {"http://a{b}/", "http://a{b}/"},
    {"http://a%2Fb/", kFails},
    {"http://a%3Ab/", kFails},
    {"http://\u00ad/", kFails},
    {"http://%C2%AD/", kFails},
    {"http://./", "http://./"},
    {"http://../", "http://../"},
    {"http://a..b/", "http://a..b/"},
    {"http://LOCALHOST/", "http://localhost/"},
    {"http://%ff/", kFails},
    {"http://%C3%BC/", "http://xn--tda/"},
    {"sc://a%b/", "sc://a%b/"},
    {"sc://a%25b/", "sc://a%25b/"},
    {"sc://a<b/", kFails},
    {"sc://a\177b/", "sc://a%7Fb/"},
    {"sc://\u00fc/", "sc://%C3%BC/"},
    {"sc://A.B/", "sc://A.B/"},
    {"sc://a b/", kFails},
    {"sc://@/", kFails},
    {"sc://x:@/", kFails},
};

const Case kIdnaCases[] = {
    {"http://b\u00fccher.de/", "http://xn--bcher-kva.de/"},
    {"http://B\u00dcCHER.de/", "http://xn--bcher-kva.de/"},
    {"http://xn--bcher-kva.de/", "http://xn--bcher-kva.de/"},
    {"http://XN--BCHER-KVA.de/", "http://xn--bcher-kva.de/"},
    {"http://fa\u00df.de/", "http://xn--fa-hia.de/"},
    {"http://FASS.de/", "http://fass.de/"},
    {"http://\u1e9e.de/", "http://ss.de/"},
    {"http://\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.gr/", "http://xn--hxargifdar.gr/"},
    {"http://\u0395\u039b\u039b\u0391\u03a3.gr/", "http://xn--mxahsa5b.gr/"},
    {"http://\u03c3\u03c2.gr/", "http://xn--3xab.gr/"},
    {"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", "http://xn--e1afmkfd.xn--p1ai/"},
    {"http://\u041c\u041e\u0421\u041a\u0412\u0410.ru/", "http://xn--80adxhks.ru/"},
    {"http://ti\u1ebfng-vi\u1ec7t.vn/", "http://xn--ting-vit-e50d7c.vn/"},
    {"http://e\u0301.fr/", "http://xn--9ca.fr/"},
    {"http://E\u0301.fr/", "http://xn--9ca.fr/"},
    {"http://a\u0323\u0302.vn/", "http://xn--zkg.vn/"},
    {"http://a\u0302\u0323.vn/", "http://xn--zkg.vn/"},
    {"http://\u00e2\u0323.vn/", "http://xn--zkg.vn/"},
    {"http://\u0301a.com/", kFails},
    {"http://\u00c5ngstr\u00f6m.se/", "http://xn--ngstrm-hua5l.se/"},
    {"http://\u212bngstr\u00f6m.se/", "http://xn--ngstrm-hua5l.se/"},
    {"http://\ufb00.com/", "http://ff.com/"},
    {"http://\u0133.nl/", "http://ij.nl/"},
    {"http://\u01c5.com/", "http://xn--d-toa.com/"},
    {"http://\u00aa\u00ba.com/", "http://ao.com/"},
    {"http://\u00b5.com/", "http://xn--xxa.com/"},
    {"http://\u0130.tr/", "http://xn--i-9bb.tr/"},
    {"http://\u0131.tr/", "http://xn--cfa.tr/"},
    {"http://\u017f.com/", "http://s.com/"},
    {"http://a\u00adb.com/", "http://ab.com/"},
    {"http://a\u200bb.com/", "http://ab.com/"},
    {"http://a\ufeffb.com/", "http://ab.com/"},
    {"http://\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45\u3002\uff43\uff4f\uff4d/",
     "http://example.com/"},
    {"http://a\uff0eb/", "http://a.b/"},
    {"http://a\uff61b/", "http://a.b/"},
    {"http://a\uff01b/", "http://a!b/"},
    {"http://a\uff0fb/", kFails},
    {"http://a\uff1ab/", kFails},
    {"http://xn--nxasmq6b.com/", "http://xn--nxasmq6b.com/"},
    {"http://xn--/", kFails},
    {"http://xn--a.com/", kFails},
    {"http://xn--zca.com/", "http://xn--zca.com/"},
    {"http://xn--ZCA.com/", "http://xn--zca.com/"},
    {"http://xn--55qx5d.cn/", kFails},    // CJK is outside the supported IDNA subset
    {"http://\u4e2d\u56fd.cn/", kFails},  // CJK is outside the supported IDNA subset
    {"http://\u05d0.il/", kFails},        // Hebrew is outside the supported IDNA subset
    {"http://\U0001f600.com/", kFails},   // emoji are outside the supported IDNA subset
    {"http://a\ufffdb/", kFails},
    {"http://a%EF%BF%BDb/", kFails},
    {"http://%C3%BC.de/", "http://xn--tda.de/"},
    {"http://\u00e4%C3%B6.de/", "http://xn--4ca0b.de/"},
    {"http://xn--bcher-kva.xn--bcher-kva/", "http://xn--bcher-kva.xn--bcher-kva/"},
    {"http://b\u00fccher.com:8080/p", "http://xn--bcher-kva.com:8080/p"},
    {"http://a\u200db.com/", kFails},
    {"http://a\u200cb.com/", kFails},
    {"http://\u00e9.\u00e9.\u00e9/", "http://xn--9ca.xn--9ca.xn--9ca/"},
    {"http://\u00e9..\u00e9./", "http://xn--9ca..xn--9ca./"},
    {"http://1.\u00e9/", "http://1.xn--9ca/"},
    {"http://\u00e9.1/", kFails},
    {"http://\u00bd.com/", "http://xn--12-c6t.com/"},
    {"http://xn--abc-.com/", kFails},    // decodes to ASCII only
    {"http://xn--ab-cdz.com/", kFails},  // decodes to U+2884, outside the supported subset
};

const Case kPathsCases[] = {
    {"http://a/b c", "http://a/b%20c"},
    {"http://a/\"quoted\"", "http://a/%22quoted%22"},
    {"http://a/<tag>", "http://a/%3Ctag%3E"},
    {"http://a/a`b{c}d", "http://a/a%60b%7Bc%7Dd"},
    {"http://a/a^b", "http://a/a%5Eb"},  // as in Chrome and Firefox
    {"http://a/a|b", "http://a/a|b"},
    {"http://a/a%zzb", "http://a/a%zzb"},
    {"http://a/a%20b", "http://a/a%20b"},
    {"http://a/\u00e9", "http://a/%C3%A9"},
    {"http://a/\U0001f600", "http://a/%F0%9F%98%80"},
    {"http://a/a#b c", "http://a/a#b%20c"},
    {"http://a/it's", "http://a/it's"},
    {"http://a/@:;=&$+,!*()~", "http://a/@:;=&$+,!*()~"},
    {"http://a/[x]", "http://a/[x]"},
    {"http://a/%", "http://a/%"},
    {"http://a/\\x\\..\\y", "http://a//y"},
    {"http://a/C|/x", "http://a/C|/x"},
    {"http://a/x/..//y", "http://a//y"},
    {"http://a/.%2E/b", "http://a/b"},
    {"http://a/b/%2e%2E%2e", "http://a/b/%2e%2E%2e"},
    {"http://a//", "http://a//"},
    {"http://a/b//../c", "http://a/b/c"},
};

const Case kQueryCases[] = {
    {"http://a/?'x'", "http://a/?%27x%27"},
    {"sc://a/?'x'", "sc://a/?'x'"},
    {"http://a/?a b", "http://a/?a%20b"},
    {"http://a/?\"<>`{}^|\\", "http://a/?%22%3C%3E`{}^|\\"},
    {"http://a/?\u00e9", "http://a/?%C3%A9"},
    {"http://a/?a=1&b=2", "http://a/?a=1&b=2"},
    {"http://a/?#", "http://a/?#"},
    {"http://a/??x", "http://a/??x"},
    {"http://a/?%zz%41", "http://a/?%zz%41"},
    {"http://a/?\000"sv, "http://a/?"},
    {"http://a/?#?", "http://a/?#?"},
};

const Case kFragmentCases[] = {
    {"http://a/#a b", "http://a/#a%20b"},
    {"http://a/#\"<>`", "http://a/#%22%3C%3E%60"},
    {"http://a/#{}|^\\'", "http://a/#{}|^\\'"},
    {"http://a/#\u00e9", "http://a/#%C3%A9"},
    {"http://a/##", "http://a/##"},
    {"http://a/#?x", "http://a/#?x"},
    {"http://a/#%zz", "http://a/#%zz"},
    {"http://a/#\000\177"sv, "http://a/#%00%7F"},
};

const Case kFileCases[] = {
    {"file:///C:/x", "file:///C:/x"},
    {"file:///C|/x", "file:///C:/x"},
    {"file:///c|\\x", "file:///c:/x"},
    {"file:c:\\foo", "file:///c:/foo"},
    {"file://localhost/x", "file:///x"},
    {"file://LOCALHOST/x", "file:///x"},
    {"file://loc%61lhost/", "file:///"},
    {"file://host/x", "file://host/x"},
    {"file://host/C|/x", "file://host/C:/x"},
    {"file://C:/x", "file:///C:/x"},
    {"file://C|/x", "file:///C:/x"},
    {"file:", "file:///"},
    {"file:/", "file:///"},
    {"file://", "file:///"},
    {"file:///", "file:///"},
    {"file:x", "file:///x"},
    {"file:///C:/../x", "file:///C:/x"},
    {"file:///C:/a/../../x", "file:///C:/x"},
    {"file:///x/../../C:/y", "file:///C:/y"},
    {"file:///a/C|", "file:///a/C|"},
    {"file://[::1]/x", "file://[::1]/x"},
    {"file://a:80/x", kFails},
    {"file://user@host/x", kFails},
    {"file://b\u00fccher/x", "file://xn--bcher-kva/x"},
    {"file:///x?y#z", "file:///x?y#z"},
    {"FILE:///X", "file:///X"},
    {"file://1.2.3.4/x", "file://1.2.3.4/x"},
    {"file://0x7f.1/x", "file://127.0.0.1/x"},
    {"file://%20/x", kFails},
};

const Case kNonSpecialCases[] = {
    {"mailto:a@b", "mailto:a@b"},
    {"mailto:A@B.COM", "mailto:A@B.COM"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"data:text/plain,hi there", "data:text/plain,hi there"},
    {"sc:a b", "sc:a b"},
    {"sc:a\011b", "sc:ab"},
    {"sc:\u00e9", "sc:%C3%A9"},
    {"sc:a?b#c", "sc:a?b#c"},
    {"sc://host/path", "sc://host/path"},
    {"sc://HOST/Path", "sc://HOST/Path"},
    {"sc://host", "sc://host"},
    {"sc://host:1/", "sc://host:1/"},
    {"sc://h/./x/../y", "sc://h/y"},
    {"sc:/a/b", "sc:/a/b"},
    {"sc:/.//x", "sc:/.//x"},
    {"sc:a/../b", "sc:a/../b"},
    {"sc:///x", "sc:///x"},
    {"sc://", "sc://"},
    {"sc://u:p@h/", "sc://u:p@h/"},
    {"sc://\u00e9", "sc://%C3%A9"},
    {"sc://[::1]:8080/x", "sc://[::1]:8080/x"},
    {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
    {"web+demo:/path/..//not-a-host/", "web+demo:/.//not-a-host/"},
    {"a+b-c.d:x", "a+b-c.d:x"},
    {"A:b", "a:b"},
    {"sc:%", "sc:%"},
    {"sc:/?x", "sc:/?x"},
    {"sc://h?x#y", "sc://h?x#y"},
    {"blob:https://example.com/uuid", "blob:https://example.com/uuid"},
    {"urn:isbn:123", "urn:isbn:123"},
    {"sc:a\\b", "sc:a\\b"},
    {"sc://a/b\\c", "sc://a/b\\c"},
    {"sc://h/a/..", "sc://h/"},
    {"sc://h/..", "sc://h/"},      // "/..": the path is one empty segment
    {"sc:a b ?x", "sc:a b%20?x"},  // a space before "?" is encoded
    {"sc:a b #x", "sc:a b%20#x"},  // a space before "#" is encoded
    {"sc:a b", "sc:a b"},
};

const Case kFailuresCases[] = {
    {"http://", kFails},
    {"https://", kFails},
    {"http:///", kFails},
    {"http://?x", kFails},
    {"http://#x", kFails},
    {"example.com", kFails},
    {"//example.com", kFails},
    {"/path", kFails},
    {"", kFails},
    {" ", kFails},
    {"1http://a/", kFails},
    {"ht tp://a/", kFails},
    {"http//a", kFails},
    {":x", kFails},
    {"h\u00e9:x", kFails},
    {"-a:b", kFails},
    {"\u00e9", kFails},
    {"http:", kFails},
    {"http:/", kFails},
    {"http:\\\\", kFails},
    {"http://user:pass@", kFails},
    {"http://a:b/", kFails},
    {"https://example.com:demo", kFails},
    {"http://[::1]:x/", kFails},
    {"ws://", kFails},
    {"ftp://", kFails},
    {"sc://a:b/", kFails},
    {"sc://a b:1/", kFails},
    {"http://a b/", kFails},
    {"http://a%2Gb/x", kFails},
};

template <std::size_t N>
void expectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    const std::optional<ParsedUrl> parsed = parseUrl(c.input);
    if (c.href == kFails) {
      EXPECT_FALSE(parsed.has_value()) << "input: " << c.input << "\n  gave: " << parsed->href;
    } else if (!parsed) {
      ADD_FAILURE() << "input: " << c.input << "\n  failed, expected: " << c.href;
    } else {
      EXPECT_EQ(parsed->href, c.href) << "input: " << c.input;
    }
  }
}

TEST(WebUrl, NormalisesSchemeHostPortAndDotSegments) { expectCases(kNormalisesCases); }
TEST(WebUrl, StripsOuterWhitespaceAndRemovesTabsAndNewlines) { expectCases(kWhitespaceCases); }
TEST(WebUrl, TreatsBackslashAsSlashForSpecialSchemes) { expectCases(kSlashesCases); }
TEST(WebUrl, KeepsAndPercentEncodesCredentials) { expectCases(kUserinfoCases); }
TEST(WebUrl, ParsesPorts) { expectCases(kPortsCases); }
TEST(WebUrl, ParsesIpv4Hosts) { expectCases(kIpv4Cases); }
TEST(WebUrl, ParsesAndCompressesIpv6Hosts) { expectCases(kIpv6Cases); }
TEST(WebUrl, PercentDecodesHostsAndRejectsForbiddenCodePoints) { expectCases(kHostsCases); }
TEST(WebUrl, ConvertsInternationalDomainNames) { expectCases(kIdnaCases); }
TEST(WebUrl, PercentEncodesPaths) { expectCases(kPathsCases); }
TEST(WebUrl, PercentEncodesQueries) { expectCases(kQueryCases); }
TEST(WebUrl, PercentEncodesFragments) { expectCases(kFragmentCases); }
TEST(WebUrl, ParsesFileUrls) { expectCases(kFileCases); }
TEST(WebUrl, ParsesOtherSchemes) { expectCases(kNonSpecialCases); }
TEST(WebUrl, RejectsInvalidAndRelativeInput) { expectCases(kFailuresCases); }

TEST(WebUrl, ReadsInvalidUtf8AsReplacementCharacters) {
  const Case cases[] = {
      {"http://a/\xff", "http://a/%EF%BF%BD"},
      {"http://a/\xc3", "http://a/%EF%BF%BD"},
      {"http://a/?\xed\xa0\x80", "http://a/?%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // surrogate
      {"http://a/#\xe2\x82", "http://a/#%EF%BF%BD"},                        // cut off
      {"http://a/\xf0\x9f\x98", "http://a/%EF%BF%BD"},
      {"http://a/\xc0\xaf", "http://a/%EF%BF%BD%EF%BF%BD"},  // overlong
      {"http://a/\xf4\x90\x80\x80", "http://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://a/\xe2\x82x", "http://a/%EF%BF%BDx"},
      {"http://\xff/", kFails},  // U+FFFD is not allowed in a domain
      {"http://a\xc3/", kFails},
  };
  expectCases(cases);
}

TEST(WebUrl, KeepsNulCharactersOfTheInput) {
  const auto parsed = parseUrl("http://a/b\0c?\0#\0x"sv);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->href, "http://a/b%00c?%00#%00x");
  EXPECT_EQ(parseUrl("http://a/\0\0"sv)->href, "http://a/");  // trailing C0 controls are stripped
  EXPECT_FALSE(parseUrl("http://a\0b/"sv).has_value());
  EXPECT_FALSE(parseUrl("\0"sv).has_value());
}

TEST(WebUrl, FillsTheComponents) {
  struct Components {
    const char* input;
    ParsedUrl expected;
  };
  const Components cases[] = {
      {"HTTPS://User:P%40ss@Example.COM:8443/a/../b/c.html?q=1&r=%#frag",
       {"https://User:P%40ss@example.com:8443/b/c.html?q=1&r=%#frag", "https", "User", "P%40ss",
        "example.com", 8443, "/b/c.html", "?q=1&r=%", "#frag"}},
      {"http://example.com:80",
       {"http://example.com/", "http", "", "", "example.com", std::nullopt, "/", "", ""}},
      {"https://[::1]/?#",
       {"https://[::1]/?#", "https", "", "", "[::1]", std::nullopt, "/", "", ""}},
      {"http://0x7f.1:8080/x",
       {"http://127.0.0.1:8080/x", "http", "", "", "127.0.0.1", 8080, "/x", "", ""}},
      {"http://B\u00fccher.de/stra\u00dfe",
       {"http://xn--bcher-kva.de/stra%C3%9Fe", "http", "", "", "xn--bcher-kva.de", std::nullopt,
        "/stra%C3%9Fe", "", ""}},
      {"http://:secret@host/",
       {"http://:secret@host/", "http", "", "secret", "host", std::nullopt, "/", "", ""}},
      {"file:///C|/dir/",
       {"file:///C:/dir/", "file", "", "", "", std::nullopt, "/C:/dir/", "", ""}},
      {"mailto:Someone@Example.com?subject=hi",
       {"mailto:Someone@Example.com?subject=hi", "mailto", "", "", "", std::nullopt,
        "Someone@Example.com", "?subject=hi", ""}},
      {"sc://H%41/p", {"sc://H%41/p", "sc", "", "", "H%41", std::nullopt, "/p", "", ""}},
      {"ws://a:81#x", {"ws://a:81/#x", "ws", "", "", "a", 81, "/", "", "#x"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUrl(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed->href, c.expected.href) << c.input;
    EXPECT_EQ(parsed->scheme, c.expected.scheme) << c.input;
    EXPECT_EQ(parsed->username, c.expected.username) << c.input;
    EXPECT_EQ(parsed->password, c.expected.password) << c.input;
    EXPECT_EQ(parsed->hostname, c.expected.hostname) << c.input;
    EXPECT_EQ(parsed->port, c.expected.port) << c.input;
    EXPECT_EQ(parsed->pathname, c.expected.pathname) << c.input;
    EXPECT_EQ(parsed->search, c.expected.search) << c.input;
    EXPECT_EQ(parsed->hash, c.expected.hash) << c.input;
    EXPECT_EQ(parsed->hasCredentials(),
              !c.expected.username.empty() || !c.expected.password.empty());
  }
}

template <std::size_t N>
void appendInputs(std::vector<std::string_view>& out, const Case (&cases)[N]) {
  for (const Case& c : cases) out.push_back(c.input);
}

TEST(WebUrl, ParsingTheHrefAgainGivesTheSameUrl) {
  std::vector<std::string_view> inputs;
  appendInputs(inputs, kNormalisesCases);
  appendInputs(inputs, kWhitespaceCases);
  appendInputs(inputs, kSlashesCases);
  appendInputs(inputs, kUserinfoCases);
  appendInputs(inputs, kPortsCases);
  appendInputs(inputs, kIpv4Cases);
  appendInputs(inputs, kIpv6Cases);
  appendInputs(inputs, kHostsCases);
  appendInputs(inputs, kIdnaCases);
  appendInputs(inputs, kPathsCases);
  appendInputs(inputs, kQueryCases);
  appendInputs(inputs, kFragmentCases);
  appendInputs(inputs, kFileCases);
  appendInputs(inputs, kNonSpecialCases);
  int parsedCount = 0;
  for (std::string_view input : inputs) {
    const auto first = parseUrl(input);
    if (!first) continue;
    ++parsedCount;
    const auto second = parseUrl(first->href);
    ASSERT_TRUE(second.has_value()) << first->href;
    EXPECT_EQ(second->href, first->href);
    EXPECT_EQ(second->hostname, first->hostname) << first->href;
    EXPECT_EQ(second->pathname, first->pathname) << first->href;
  }
  EXPECT_GT(parsedCount, 250);
}

TEST(WebUrl, HandlesLongInputQuickly) {
  std::string path(200000, 'a');
  for (std::size_t i = 0; i < path.size(); i += 7) path[i] = '/';
  const auto parsed =
      parseUrl("http://example.com" + path + "/../x?" + std::string(100000, '\xc3'));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->href.compare(0, 20, "http://example.com/a"), 0);

  std::string longHost = "http://";
  for (int i = 0; i < 5000; ++i) longHost += "\u00e9\u03b1\u0434.";
  longHost += "com/";
  EXPECT_TRUE(parseUrl(longHost).has_value());
}

}  // namespace
}  // namespace kestrel::text
