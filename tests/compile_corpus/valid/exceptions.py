# try/except/else/finally, raise forms, with statements, loops that leave through them.
def f(items):
    for item in items:
        try:
            try:
                raise ValueError(item) from None
            except (ValueError, TypeError) as e:
                if e:
                    continue
                raise
            except KeyError:
                break
            except:
                return 1
            else:
                pass
            finally:
                print("cleanup")
        finally:
            pass
    with open("a") as a, open("b") as (b, c):
        with a:
            return a
    try:
        pass
    finally:
        return 2
