# List and dict work: appends, comprehensions, sorting, indexing, dict counting and lookups.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

check = 0
for rep in range(1 + 120 * SCALE // 100):
    data = [(i * 7919 + rep) % 10007 for i in range(5000)]
    data.sort()
    counts = {}
    for v in data:
        key = v % 251
        counts[key] = counts.get(key, 0) + 1
    evens = [v for v in data if v & 1 == 0]
    pairs = {}
    for i in range(0, len(evens) - 1, 2):
        pairs[evens[i]] = evens[i + 1]
    total = 0
    for k in pairs:
        total += pairs[k] - k
    check = (check + total + len(counts) * counts[7] + data[len(data) // 2]) % 1000000007
print(check)
