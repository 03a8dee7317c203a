"""A new Marimo notebook."""

import marimo

__generated_with = "0.14.8"
app = marimo.App(width="medium")


@app.cell
def __():
    import marimo as mo
    return mo,


@app.cell
def __(mo):
    mo.md(r"""
    # Welcome to Marimo! 🎉
    
    This is a reactive Python notebook. Edit the cells below to get started.
    
    Try changing this text and see how it updates automatically!
    """)
    return


@app.cell
def __():
    # Your code here - try some Python!
    import numpy as np
    import matplotlib.pyplot as plt
    
    print("Hello from Marimo!")
    print("Current working directory:", __file__ if '__file__' in globals() else "notebook")
    return np, plt


@app.cell
def __(np, plt):
    # Example: Simple plot
    x = np.linspace(0, 2 * np.pi, 100)
    y = np.sin(x)
    
    plt.figure(figsize=(8, 4))
    plt.plot(x, y, 'b-', linewidth=2)
    plt.title('Sine Wave')
    plt.xlabel('x')
    plt.ylabel('sin(x)')
    plt.grid(True)
    plt.show()
    return x, y


if __name__ == "__main__":
    app.run()
