// The built-in HTML template of the quotes: the placeholders the renderer fills, laid out in one
// centred table 715 pixels wide.
#include "viewer/quotes/QuoteFolders.h"

namespace vx::viewer::quotes {

// Returns the whole page as one literal. Each value slot is a <!-Name-!> mark that must keep its
// exact spelling; the items mark alone is written with inner spaces. The Misc Items mark sits
// inside the Freight row, just before that row's </tr>. The logo is referenced by the relative
// name "Quote Logo.JPG", the same text as kLogoName, so it resolves against the page's own folder.
// The item columns add up to 675 pixels; the seven 3-pixel cell gaps make that 696, which fits
// inside the 710-pixel table.
QString QuoteFolders::builtInTemplate() {
    // A raw literal, so the HTML's double quotes need no escaping. The text must never contain a
    // closing parenthesis directly followed by a double quote, because that would end the literal.
    return QStringLiteral(
        R"(<html>
<head>
<title>Sales Quote Template</title>
<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">
</head>
<body bgcolor="#FFFFFF" text="#000000">
<table width="715" border="0" cellspacing="0" cellpadding="0" align="center">
<tr><td>
<table width="710" border="0" cellspacing="0" cellpadding="0">
<tr>
<td width="334" valign="top"><img src="Quote Logo.JPG"></td>
<td width="19">&nbsp;</td>
<td width="341" valign="top"><div align="right" style="font-size: 10pt"><div align="left"><font face="Arial, Helvetica, sans-serif" size="2"><b><!-Company Info-!></b></font></div></div></td>
</tr>
</table>
</td></tr>
<tr><td><hr></td></tr>
<tr><td>
<table width="710" border="0" cellspacing="0" cellpadding="0">
<tr><td colspan="3"><font face="Arial, Helvetica, sans-serif" size="2"><!-Quote Description-!><br><br></font></td></tr>
<tr>
<td width="278"><font face="Arial, Helvetica, sans-serif" size="2">Prepared By: <!-Prepared By Name-!></font></td>
<td width="193"><font face="Arial, Helvetica, sans-serif" size="2">On: <!-Prepared Date-!></font></td>
<td width="237"><font face="Arial, Helvetica, sans-serif" size="2">Valid <!-Days Valid-!></font></td>
</tr>
</table>
</td></tr>
<tr><td><hr></td></tr>
<tr><td>
<table width="710" border="0" cellspacing="3" cellpadding="0">
<tr>
<td width="62"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>Quantity</b></font></div></td>
<td width="83"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>SKU</b></font></div></td>
<td width="283"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>Description</b></font></div></td>
<td width="80"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>Internet<br>List Price</b></font></div></td>
<td width="70"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>Discount</b></font></div></td>
<td width="97"><div align="center"><font face="Arial, Helvetica, sans-serif" size="2"><b>Total</b></font></div></td>
</tr>
<tr><td colspan="6"><hr></td></tr>
<!- Quote Items -!>
<tr><td colspan="6"><hr></td></tr>
<tr>
<td colspan="5"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><b>Sub Total</b></font></div></td>
<td width="97"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><!-Sub Total-!></font></div></td>
</tr>
<tr>
<td colspan="5"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><b><!-Sales Tax Percentage-!>Sales Tax</b></font></div></td>
<td width="97"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><!-Sales Tax-!></font></div></td>
</tr>
<tr>
<td colspan="5"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><b>Freight/Delivery</b></font></div></td>
<td width="97"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><!-Freight-!></font></div></td>
<!-Misc Items-!></tr>
<tr><td colspan="6"><hr></td></tr>
<tr>
<td colspan="5"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><b>Total</b></font></div></td>
<td width="97"><div align="right"><font face="Arial, Helvetica, sans-serif" size="2"><b><!-Total-!></b></font></div></td>
</tr>
</table>
</td></tr>
<tr><td><br><br><font face="Arial" size="2"><!-Legal-!></font></td></tr>
</table>
</body>
</html>
)");
}

} // namespace vx::viewer::quotes
