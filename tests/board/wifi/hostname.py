# The host name: the board's own by default, then what the rules allow; the rest is refused.
import wifi

r = wifi.radio
print(r.hostname)
for name in ["a.b.", "garden-1", "A" * 63, "x." * 31 + "y", "-a", "a..b", "a_b", "a-", ".a", "a b", "é",
             "", "a" * 64, "x" * 254, "a." * 32, 7]:
    try:
        r.hostname = name
        print("ok", r.hostname)
    except Exception as e:
        print(type(e).__name__ + ":", e)
