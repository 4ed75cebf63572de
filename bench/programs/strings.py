# String building: concatenation, str() of numbers, comparison and strings as dict keys.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

check = 0
for rep in range(1 + 30 * SCALE // 100):
    seen = {}
    line = ""
    for i in range(8000):
        word = "w" + str(i % 97) + "-" + str(rep)
        seen[word] = seen.get(word, 0) + 1
        line += word
        if len(line) > 400:
            check += len(line)
            line = ""
    names = list(seen.keys())
    names.sort()
    check = (check + len(names) + seen[names[0]] + (1 if names[0] < names[-1] else 0)) % 1000003
print(check)
