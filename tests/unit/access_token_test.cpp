// The bearer token's rules: where it may go and what its file may hold.
#include "export/fhir/access_token.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <fstream>
#include <string>

namespace voruvezirud {
namespace {

TEST(AccessToken, TokenGoesOnlyOverHttpsOrToThisComputer) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://fhir.example.org/r4", true},
      {"HTTPS://fhir.example.org", true},
      {"http://127.0.0.1:8080/fhir", true},
      {"http://localhost/fhir", true},
      {"http://LOCALHOST:80", true},
      {"http://[::1]:8080/fhir", true},
      {"http://fhir.example.org/r4", false},
      {"http://127.0.0.1.example.org/fhir", false},
      {"http://localhost.example.org/", false},
      {"http://127.0.0.1@example.org/", false},
      {"ftp://127.0.0.1/", false},
      {"http://127.0.0.1:99999/", false},
      {"http://127.0.0.1/a b", false},
      {"HTTP://127.0.0.1:8080/fhir", true},
      {"http://127.255.255.254/", true},
      // Names that start like a loopback address: a resolver may send them
      // anywhere.
      {"http://127.0.0.1.1:9/", false},
      {"http://127.0.0.1.:9/", false},
      {"http://127.1.2.3.4.5:9/", false},
      {"http://127.0.0.256/", false},
      {"http://128.0.0.1/", false},
      {"HTTP://fhir.example.org/r4", false},
      // A user name or password is never sent, over any scheme.
      {"https://user:pw@fhir.example.org/r4", false},
      {"http://user@127.0.0.1:8080/fhir", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeUrl(c.url).problemFor(true).empty(), c.allowed) << c.url;
  }
}

TEST(AccessToken, TokenFileGivesItsFirstLineAndNeverShowsIt) {
  struct Case {
    const char* content;
    const char* token;  // nullptr: refused
  };
  const Case cases[] = {
      {"abc.DEF-123\n", "abc.DEF-123"},
      {"abc.DEF-123\r\n", "abc.DEF-123"},
      {"  abc  \n second line\n", "abc"},
      {"", nullptr},
      {"\n\n", nullptr},
      {"secret words\n", nullptr},
      {"secret\xC3\xB6\n", nullptr},
      // A byte order mark, as Windows editors write one, is no part of it.
      {"\xEF\xBB\xBF"
       "abc\r\n",
       "abc"},
      {"secret\x1B[2Kx\n", nullptr},
  };
  const std::string path = ::testing::TempDir() + "voruvezirud-token";
  for (const Case& c : cases) {
    {
      std::ofstream file(path, std::ios::binary);
      file << c.content;
    }
    std::string token;
    std::string err;
    const bool read = readTokenFile(path, &token, &err);
    EXPECT_EQ(read, c.token != nullptr) << c.content;
    if (c.token != nullptr) {
      EXPECT_EQ(token, c.token);
    } else {
      EXPECT_FALSE(err.empty());
      EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    }
  }
  // A file of 10 MB on one line is refused without being read whole.
  {
    std::ofstream file(path, std::ios::binary);
    // NOLINTNEXTLINE(bugprone-string-constructor): 10 MB on purpose
    file << std::string(10000000, 'a');
  }
  std::string token;
  std::string err;
  EXPECT_FALSE(readTokenFile(path, &token, &err));
  EXPECT_NE(err.find("longer than 16384 bytes"), std::string::npos) << err;
  std::remove(path.c_str());
  EXPECT_FALSE(readTokenFile(path, &token, &err));
#ifndef _WIN32
  // A FIFO in the file's place is refused at once, not waited on.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(readTokenFile(path, &token, &err));
  EXPECT_EQ(err, "is a FIFO, not a regular file");
  EXPECT_FALSE(readTokenFile("/dev/null", &token, &err));
  EXPECT_EQ(err, "is a device, not a regular file");
  std::remove(path.c_str());
#endif
}

TEST(AccessToken, AUrlThatCannotCarryCredentialsSaysWhy) {
  EXPECT_EQ(judgeUrl("https://ehr.example/r4").problemFor(true), "");
  const JudgedUrl plain = judgeUrl("http://ehr.example/r4");
  EXPECT_EQ(plain.fault, UrlFault::kPlainHttp);
  EXPECT_EQ(plain.problemFor(false), "");
  EXPECT_NE(plain.problemFor(true).find("only over https"), std::string::npos);
  // A password is refused without being repeated, whatever the URL carries.
  const JudgedUrl userinfo = judgeUrl("https://u:hunter2@ehr.example");
  EXPECT_EQ(userinfo.fault, UrlFault::kUserinfo);
  EXPECT_NE(userinfo.problemFor(false).find("user name or password"),
            std::string::npos);
  EXPECT_EQ(userinfo.problemFor(false).find("hunter2"), std::string::npos);
  EXPECT_EQ(judgeUrl("ftp://ehr.example").fault, UrlFault::kNotAUrl);
  EXPECT_NE(judgeUrl("ftp://ehr.example").problemFor(false), "");
}

}  // namespace
}  // namespace voruvezirud
