# str patterns match characters, not bytes: `.`, classes (with members and ranges beyond ASCII) and
# quantified characters take whole multi-byte characters. A star over a body that can match nothing stops, and a loop over one character
# runs as long as the subject is, without a level of the machine stack per repetition.
import re

print(re.match(".", "\U0001F600").group(0), re.sub(".", "x", "\u00e9\U0001F600"), re.sub("\u00e9+", "E", "x\u00e9\u00e9y"))
print(re.match("[^a]+", "\u00e9\U0001F600b").group(0), re.split("[,;]", "a,\u00e9;\U0001F600"))
print(re.match(".+?b", "\U0001F600\U0001F600b").group(0), re.match("..", "\u00e9\u00e9\u00e9").span())
print(re.search("b", "\u00e9\u00e9b").span(), re.match("\\S+", "\u00e9\u00e9 x").group(0))
print(re.match("[\u00e9]+", "\u00e9\u00e9a").group(0), re.match("[\u00e0-\u00ff]+", "\u00e9\u00fcxa").group(0),
      re.match("[^\u00e9]+", "a\u00fc\u00e9").group(0), re.match("[a-z\u00e9\U0001F600]+", "ab\U0001F600\u00e9Z").group(0))
print(re.sub("[\U0001F600-\U0001F602]", "*", "a\U0001F600b\U0001F601c\U0001F603"), re.match("[^\\d]+", "\u00e9a1").group(0),
      re.match(b"[\xc3]+", b"\xc3\xc3a").group(0))
for pattern, subject in [("(a*)*", "aaa"), ("()*", "aaa"), ("(|)*", "aaa"), ("(a|)*b", "aab"), ("(a*)+b", "aab"),
                         ("(?:a?)*y", "aay"), ("(a|b)*?c", "ababc"), ("()+", "ab"), ("(|a)+b", "aab"), ("(a*)*b", "aaa")]:
    m = re.match(pattern, subject)
    print(pattern, subject, m and (m.group(0), m.groups()))
n = 20000
print(len(re.match(".*x", "a" * n + "x").group(0)), len(re.match("a*", "a" * n).group(0)))
print(len(re.match("[ab]+", "ab" * n).group(0)), len(re.match(".*?x", "a" * n + "x").group(0)))
print(re.search("x", "a" * n + "x").span(), len(re.match("\\d+", "7" * n).group(0)))
print(re.match("a*a", "aaa").group(0), re.match("a+?a", "aaa").group(0), re.match("a*?b", "aab").group(0))
